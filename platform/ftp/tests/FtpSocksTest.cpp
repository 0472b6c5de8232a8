#include "platform/ftp/tests/FtpTestSupport.h"

namespace platform::ftptests {
namespace {

using FtpSocksTest = FtpClientFixture;
using namespace std::chrono_literals;

// Control and (passive) data connections both go through the proxy: its log
// shows a tunnel to the control port and one per listing or download.
TEST_F(FtpSocksTest, EveryConnectionTypeOfSocksCarriesTheWholeSession) {
  startServer();
  const QByteArray content = BinaryContent(20000);
  ASSERT_TRUE(server->writeFile(QStringLiteral("in/a.dat"), content));
  ftptest::SocksTestProxy proxy(QStringLiteral("proxyuser"), QStringLiteral("Proxy-Pa55word"));
  QString why;
  ASSERT_TRUE(proxy.start(&why)) << why.toStdString();

  struct Case {
    const char* label;
    FtpConnectionType type;
    std::string logged;  // version in the proxy's log
  };
  const Case cases[] = {{"SOCKS4", FtpConnectionType::Socks4, "CONNECT 4 "},
                        {"SOCKS4A", FtpConnectionType::Socks4a, "CONNECT 4a "},
                        {"SOCKS5 with user and password", FtpConnectionType::Socks5, "CONNECT 5 "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto tunnelsBefore = proxy.logLines().size();
    FtpSettings s = SettingsFor(*server);
    s.connectionType = c.type;
    s.proxyHost = QStringLiteral("127.0.0.1");
    s.proxyPort = proxy.port();
    s.proxyUser = QStringLiteral("proxyuser");
    s.proxyPassword = QStringLiteral("Proxy-Pa55word");
    client.setSettings(s);
    const FtpResult open = connectClient();
    ASSERT_TRUE(open.ok()) << open.text.toStdString();
    ASSERT_TRUE(client.waitFor(client.changeDir(QStringLiteral("in"))).ok());
    EXPECT_EQ(client.waitFor(client.listNames()).names, QStringList{"a.dat"});
    const QString path = localPath(QString::fromLatin1(c.label).left(7));
    const FtpResult get = client.waitFor(client.retrieve(QStringLiteral("a.dat"), path));
    ASSERT_TRUE(get.ok()) << get.text.toStdString();
    EXPECT_TRUE(ReadAll(path) == content);
    ASSERT_TRUE(client.waitFor(client.quit()).ok());

    const QStringList tunnels = proxy.logLines().mid(tunnelsBefore);
    ASSERT_EQ(tunnels.size(), 3) << tunnels.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(tunnels[0].toStdString(), c.logged + "127.0.0.1:" + std::to_string(server->port()));
    for (const QString& t : tunnels) EXPECT_TRUE(t.startsWith(QString::fromStdString(c.logged))) << t.toStdString();
  }
  EXPECT_EQ(server->loginCount(), 3);
}

TEST_F(FtpSocksTest, WrongProxyPasswordIsAFailedConnectWithoutThePassword) {
  startServer();
  ftptest::SocksTestProxy proxy(QStringLiteral("proxyuser"), QStringLiteral("Proxy-Pa55word"));
  ASSERT_TRUE(proxy.start());
  FtpSettings s = SettingsFor(*server, 3s);
  s.connectionType = FtpConnectionType::Socks5;
  s.proxyHost = QStringLiteral("127.0.0.1");
  s.proxyPort = proxy.port();
  s.proxyUser = QStringLiteral("proxyuser");
  s.proxyPassword = QStringLiteral("Wrong-Pa55word");
  client.setSettings(s);
  const FtpResult r = connectClient();
  EXPECT_EQ(r.error, FtpError::ConnectFailed) << r.text.toStdString();
  EXPECT_FALSE(client.isConnected());
  EXPECT_EQ(server->connectionCount(), 0);
  for (const QString& text : AllTexts(rec, {r})) EXPECT_FALSE(text.contains(s.proxyPassword)) << text.toStdString();
}

}  // namespace
}  // namespace platform::ftptests
