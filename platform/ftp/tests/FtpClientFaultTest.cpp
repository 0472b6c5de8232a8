#include "platform/ftp/tests/FtpTestSupport.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace platform::ftptests {
namespace {

using FtpFaultTest = FtpClientFixture;
using namespace std::chrono_literals;

TEST_F(FtpFaultTest, RefusedLoginIsNotASession) {
  ftptest::FtpServerOptions o;
  o.refuseLogin = true;
  startServer(o);
  const FtpResult r = connectClient();
  EXPECT_EQ(r.error, FtpError::LoginRefused) << r.text.toStdString();
  EXPECT_EQ(r.replyCode, 530);
  EXPECT_FALSE(client.isConnected());
  EXPECT_EQ(rec.opened, 0);
  EXPECT_EQ(rec.failed, 1);
  EXPECT_EQ(rec.closed, 0);
  // The server logs the failure just after its 530.
  EXPECT_TRUE(SpinUntil([&] { return server->events(QStringLiteral("LOGIN-FAILED")).size() == 1; }));

  const FtpResult list = client.waitFor(client.listNames());
  EXPECT_EQ(list.error, FtpError::NotConnected);
  EXPECT_TRUE(server->events(QStringLiteral("CMD NLST")).isEmpty());
}

TEST_F(FtpFaultTest, RefusedDeleIsAFailureAndTheSessionGoesOn) {
  ftptest::FtpServerOptions o;
  o.refuseDele = true;
  startServer(o);
  ASSERT_TRUE(server->writeFile(QStringLiteral("a.dat"), "x"));
  ASSERT_TRUE(connectClient().ok());
  const FtpResult r = client.waitFor(client.remove(QStringLiteral("a.dat")));
  EXPECT_EQ(r.error, FtpError::Refused);
  EXPECT_EQ(r.replyCode, 550);
  EXPECT_TRUE(r.text.contains(QStringLiteral("Deletion refused"))) << r.text.toStdString();
  EXPECT_TRUE(server->exists(QStringLiteral("a.dat")));
  EXPECT_EQ(rec.errors, 0);  // a refusal, not a connection error

  EXPECT_EQ(client.waitFor(client.listNames()).names, QStringList{"a.dat"});
  EXPECT_EQ(server->connectionCount(), 1);
  EXPECT_TRUE(client.isConnected());
}

// The server sends part of the file, then closes data and control
// connection without a final reply.
TEST_F(FtpFaultTest, ConnectionDroppedInRetrIsAFailureWithAPartialFile) {
  ftptest::FtpServerOptions o;
  o.dropRetrAfter = 1000;
  startServer(o);
  const QByteArray remote = BinaryContent(5000);
  ASSERT_TRUE(server->writeFile(QStringLiteral("a.dat"), remote));

  struct Case {
    const char* label;
    FtpRequest request;
    int local;  // bytes already local
  };
  const Case cases[] = {{"retrieve", FtpRequest::Retrieve, 0}, {"resume", FtpRequest::Resume, 1500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const int errorsBefore = rec.errors, closedBefore = rec.closed;
    ASSERT_TRUE(connectClient().ok());
    const QString path = localPath(QStringLiteral("%1.dat").arg(c.label));
    if (c.local > 0) {
      ASSERT_TRUE(WriteAll(path, remote.left(c.local)));
    }
    const FtpResult r = client.waitFor(c.request == FtpRequest::Resume
                                           ? client.resume(QStringLiteral("a.dat"), path)
                                           : client.retrieve(QStringLiteral("a.dat"), path));
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error == FtpError::Incomplete || r.error == FtpError::ConnectionLost)
        << FtpErrorName(r.error) << ": " << r.text.toStdString();
    EXPECT_EQ(r.bytes, 1000);
    // What arrived stays, and only that.
    EXPECT_TRUE(ReadAll(path) == remote.left(c.local + 1000));
    EXPECT_EQ(rec.errors, errorsBefore + 1);
    EXPECT_TRUE(SpinUntil([&] { return rec.closed == closedBefore + 1; }));
    EXPECT_FALSE(client.isConnected());
    EXPECT_EQ(client.waitFor(client.size(QStringLiteral("a.dat"))).error, FtpError::NotConnected);
  }
}

TEST_F(FtpFaultTest, ClosedPortFailsTheConnectAtOnce) {
  startServer();
  server->stop();  // the port is known and now closed
  client.setTimeout(3s);
  QElapsedTimer clock;
  clock.start();
  const FtpResult r = connectClient();
  EXPECT_EQ(r.error, FtpError::ConnectFailed) << r.text.toStdString();
  EXPECT_LT(clock.elapsed(), 3000);
  EXPECT_EQ(rec.failed, 1);
  EXPECT_FALSE(client.isConnected());
}

TEST_F(FtpFaultTest, ServerGoneDuringTheSessionIsReportedAsClosed) {
  startServer();
  ASSERT_TRUE(server->writeFile(QStringLiteral("a.dat"), "x"));
  ASSERT_TRUE(connectClient().ok());
  server->stop();
  // The idle look at the control connection notices without a request.
  EXPECT_TRUE(SpinUntil([&] { return rec.closed == 1; }, 3000));
  EXPECT_FALSE(client.isConnected());
  QElapsedTimer clock;
  clock.start();
  const FtpResult r = client.waitFor(client.listNames());
  EXPECT_EQ(r.error, FtpError::NotConnected);
  EXPECT_LT(clock.elapsed(), 1000);

  // The server back on the same port: a new connect works.
  ASSERT_TRUE(server->start());
  EXPECT_TRUE(connectClient().ok());
  EXPECT_EQ(client.waitFor(client.listNames()).names, QStringList{"a.dat"});
}

TEST_F(FtpFaultTest, IdleTimeoutOfTheServerIsReportedAsClosed) {
  ftptest::FtpServerOptions o;
  o.idleTimeoutSeconds = 0.5;
  startServer(o);
  ASSERT_TRUE(connectClient().ok());
  EXPECT_TRUE(SpinUntil([&] { return rec.closed == 1; }, 5000));
  EXPECT_FALSE(client.isConnected());
  EXPECT_EQ(rec.events.filter(QStringLiteral("closed")).size(), 1);
}

TEST_F(FtpFaultTest, SilentServerTimesOutWithinTheTimeOut) {
  SilentListener silent;
  ASSERT_NE(silent.port(), 0);
  FtpSettings s;
  s.host = QStringLiteral("127.0.0.1");
  s.port = silent.port();
  s.user = QStringLiteral("tester");
  s.password = QStringLiteral("pw");
  s.timeout = 1s;
  client.setSettings(s);
  QElapsedTimer clock;
  clock.start();
  const FtpResult r = connectClient();
  EXPECT_EQ(r.error, FtpError::Timeout) << r.text.toStdString();
  EXPECT_GE(clock.elapsed(), 900);
  EXPECT_LT(clock.elapsed(), 4000);
  EXPECT_EQ(rec.failed, 1);
}

TEST_F(FtpFaultTest, DestroyingTheClientDuringARequestIsBounded) {
  SilentListener silent;
  QElapsedTimer clock;
  clock.start();
  {
    FtpClient doomed;
    FtpSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = silent.port();
    s.user = QStringLiteral("tester");
    s.timeout = 10s;
    doomed.setSettings(s);
    doomed.connectToServer();
    SpinUntil([] { return false; }, 200);
  }
  EXPECT_LT(clock.elapsed(), 3000);
}

// Names go into command lines; a line break in one would start a command
// of its own ("x\r\nDELE victim.dat").
TEST_F(FtpFaultTest, NamesWithLineBreaksAreRefusedBeforeAnythingIsSent) {
  startServer();
  ASSERT_TRUE(server->writeFile(QStringLiteral("victim.dat"), "x"));
  ASSERT_TRUE(connectClient().ok());
  const QString names[] = {QStringLiteral("x\r\nDELE victim.dat"), QStringLiteral("x\nDELE victim.dat"),
                           QStringLiteral("x\rDELE victim.dat"), QString::fromLatin1("x\0DELE victim.dat", 17),
                           QString()};
  for (const QString& name : names) {
    for (const auto id : {client.remove(name), client.size(name), client.changeDir(name),
                          client.retrieve(name, localPath("out")), client.resume(name, localPath("out"))}) {
      const FtpResult r = client.waitFor(id);
      EXPECT_EQ(r.error, FtpError::BadName) << FtpRequestName(r.request) << " " << name.toStdString();
    }
  }
  EXPECT_TRUE(server->exists(QStringLiteral("victim.dat")));
  EXPECT_TRUE(server->events(QStringLiteral("CMD DELE")).isEmpty());
  EXPECT_TRUE(server->events(QStringLiteral("CMD SIZE")).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(localPath("out")));
  EXPECT_TRUE(client.isConnected());
  EXPECT_EQ(client.waitFor(client.listNames()).names, QStringList{"victim.dat"});
}

TEST_F(FtpFaultTest, UnsupportedConnectionTypesAreRefusedNotGoneDirect) {
  startServer();
  struct Case {
    const char* label;
    FtpConnectionType type;
    FtpDataMode mode;
  };
  const Case cases[] = {{"FTP proxy", FtpConnectionType::FtpProxy, FtpDataMode::Passive},
                        {"active through SOCKS5", FtpConnectionType::Socks5, FtpDataMode::Active}};
  for (const Case& c : cases) {
    FtpSettings s = SettingsFor(*server);
    s.connectionType = c.type;
    s.dataMode = c.mode;
    s.proxyHost = QStringLiteral("127.0.0.1");
    s.proxyPort = server->port();
    client.setSettings(s);
    const FtpResult r = connectClient();
    EXPECT_EQ(r.error, FtpError::Unsupported) << c.label;
    EXPECT_FALSE(r.text.isEmpty());
  }
  EXPECT_EQ(server->connectionCount(), 0);
  EXPECT_FALSE(client.isConnected());
}

// With a proxy that cannot be reached, no SOCKS type falls back to a direct
// connection to the (reachable) server.
TEST_F(FtpFaultTest, SocksTypesGoThroughTheProxy) {
  startServer();
  ftptest::FtpTestServer closed;
  ASSERT_TRUE(closed.start());
  closed.stop();  // a closed port for the proxy
  for (const auto type : {FtpConnectionType::Socks4, FtpConnectionType::Socks4a, FtpConnectionType::Socks5}) {
    FtpSettings s = SettingsFor(*server, 3s);
    s.connectionType = type;
    s.proxyHost = QStringLiteral("127.0.0.1");
    s.proxyPort = closed.port();
    s.proxyUser = QStringLiteral("proxyuser");
    s.proxyPassword = QStringLiteral("Proxy-Pa55word");
    client.setSettings(s);
    const FtpResult r = connectClient();
    EXPECT_EQ(r.error, FtpError::ConnectFailed) << r.text.toStdString();
    EXPECT_FALSE(r.text.contains(s.proxyPassword));
  }
  EXPECT_EQ(server->connectionCount(), 0);
}

// Through every failure path: neither results nor signals carry the password.
TEST_F(FtpFaultTest, ThePasswordAppearsInNoTextOrSignal) {
  QList<FtpResult> results;
  {
    ftptest::FtpServerOptions o;
    o.refuseLogin = true;
    o.password = QStringLiteral("Hunter2-Secret");
    startServer(o);
    results << connectClient();
  }
  {
    ftptest::FtpServerOptions o;
    o.password = QStringLiteral("Hunter2-Secret");
    o.refuseDele = true;
    o.dropRetrAfter = 10;
    startServer(o);
    ASSERT_TRUE(server->writeFile(QStringLiteral("a.dat"), QByteArray(100, 'a')));
    results << connectClient();
    results << client.waitFor(client.changeDir(QStringLiteral("nowhere")));
    results << client.waitFor(client.size(QStringLiteral("missing.dat")));
    results << client.waitFor(client.remove(QStringLiteral("a.dat")));
    results << client.waitFor(client.retrieve(QStringLiteral("missing.dat"), localPath("m")));
    results << client.waitFor(client.retrieve(QStringLiteral("a.dat"), localPath("a")));
    results << client.waitFor(client.listNames());
    server->stop();
    results << connectClient();
  }
  // A user name that tempts a client to echo the password beside it.
  FtpSettings s = client.settings();
  s.user = QStringLiteral("Hunter2-Secret");
  client.setSettings(s);
  results << connectClient();

  ASSERT_GT(rec.events.size(), 10);
  for (const QString& text : AllTexts(rec, results))
    EXPECT_FALSE(text.contains(QStringLiteral("Hunter2-Secret"))) << text.toStdString();
}

}  // namespace
}  // namespace platform::ftptests
