// The remote half against a real FTP server on loopback.

#include <QRegularExpression>

#include <algorithm>

#include "core/ftpintake/FtpIntakeTexts.h"
#include "core/ftpintake/tests/FtpIntakeFixture.h"

namespace core::ftptesting {
namespace {

namespace ft = ftptexts;

class FtpIntakeRemote : public FtpIntakeFixture {
 protected:
  void SetUp() override {
    FtpIntakeFixture::SetUp();
    AddUser(kPhone, kImsi);
  }
  // Commands the server received, e.g. "RETR", "REST 100".
  QStringList Commands(const QString& prefix) const { return server->events("CMD " + prefix); }
};

TEST_F(FtpIntakeRemote, AFileIsFetchedStoredAndDeletedOnTheServer) {
  StartServer();
  const QByteArray content = kMessage + "\r\n#2#03#00#ignored\r\n";
  ASSERT_TRUE(server->writeFile(Remote(kFileName), content));
  StartIntake();

  ASSERT_TRUE(SpinUntil([&] { return ReceiveRows().size() == 1; })) << TraceText().toStdString();
  const QVariantMap row = ReceiveRows()[0];
  EXPECT_EQ(row["Phone"].toString(), kPhone);
  EXPECT_EQ(row["IMSI"].toString(), kImsi);
  EXPECT_EQ(row["Port"].toInt(), 0);
  EXPECT_EQ(row["ClassMessage"].toInt(), 2);
  EXPECT_EQ(row["Message"].toString(), QString::fromLatin1(kMessage));
  EXPECT_EQ(row["Other"].toString(), kSentOther);

  EXPECT_TRUE(SpinUntil([&] { return !server->exists(Remote(kFileName)); }));
  EXPECT_TRUE(SpinUntil([&] { return !QFileInfo::exists(Local(kFileName)); }));
  EXPECT_FALSE(QFileInfo::exists(FtpIntake::PartPath(host.setting.FTP_Dir, kFileName)));
  EXPECT_TRUE(SpinUntil([&] { return !QFileInfo::exists(FtpIntake::TakenPath(host.setting.FTP_Dir, kFileName)); }));
  EXPECT_TRUE(intake->IsConnected());
  EXPECT_EQ(server->loginCount(), 1) << "one session serves every cycle";
  EXPECT_EQ(LogCount(ft::kConnected + "127.0.0.1"), 1);
  EXPECT_EQ(LogCount(ft::kTransferStartedRow.arg(kFileName).arg(content.size())), 1);
  EXPECT_EQ(Commands("RETR").size(), 1);
  EXPECT_EQ(Commands("DELE").size(), 1);

  // Later cycles find nothing more to do.
  const int lists = static_cast<int>(Commands("NLST").size());
  ASSERT_TRUE(SpinUntil([&] { return Commands("NLST").size() >= lists + 2; }));
  EXPECT_EQ(ReceiveRows().size(), 1);
}

TEST_F(FtpIntakeRemote, AFileThatGrowsBetweenCyclesIsResumedAndStoredWhole) {
  StartServer();
  QByteArray content = kMessage + "\r\n";
  content += QByteArray(300 - content.size(), 'x');
  ASSERT_EQ(content.size(), 300);
  const QString part = FtpIntake::PartPath(host.setting.FTP_Dir, kFileName);
  ASSERT_TRUE(server->writeFile(Remote(kFileName), content.left(100)));
  StartIntake();

  // The first 100 bytes arrive, hidden from the local processing.
  ASSERT_TRUE(SpinUntil([&] { return QFileInfo(part).size() == 100; }));
  ASSERT_TRUE(server->writeFile(Remote(kFileName), content));
  ASSERT_TRUE(SpinUntil([&] { return ReceiveRows().size() == 1; })) << TraceText().toStdString();
  EXPECT_EQ(ReceiveRows()[0]["Message"].toString(), QString::fromLatin1(kMessage));
  EXPECT_EQ(Commands("REST 100").size(), 1) << server->logLines().join('\n').toStdString();
  EXPECT_EQ(Commands("RETR").size(), 2);
  EXPECT_TRUE(SpinUntil([&] { return !server->exists(Remote(kFileName)); }));
  EXPECT_EQ(Commands("DELE").size(), 1) << "deleted only once the local copy was as long as the remote one";
}

TEST_F(FtpIntakeRemote, AFileLongerThanAnyUnitWritesIsNotFetchedButRemovedWithATrace) {
  StartServer();
  const QByteArray content = kMessage + "\r\n" + QByteArray(kMaxMessageFileSize, 'x');
  ASSERT_TRUE(server->writeFile(Remote(kFileName), content));
  StartIntake();

  ASSERT_TRUE(SpinUntil([&] { return !server->exists(Remote(kFileName)); })) << TraceText().toStdString();
  EXPECT_TRUE(Commands("RETR").isEmpty());
  EXPECT_FALSE(QFileInfo::exists(Local(kFileName)));
  EXPECT_FALSE(QFileInfo::exists(FtpIntake::PartPath(host.setting.FTP_Dir, kFileName)));
  EXPECT_TRUE(ReceiveRows().isEmpty());
  EXPECT_EQ(LogCount(ft::kFileError), 1);
  const auto rows = LogRows();
  EXPECT_NE(std::find(rows.begin(), rows.end(),
                      LogEntry{2, ft::kFileError,
                               ft::kFileTooLarge.arg(kFileName).arg(content.size()).arg(kMaxMessageFileSize)}),
            rows.end());
}

TEST_F(FtpIntakeRemote, NamesOfAnotherFormAndPathsAreNeverFetched) {
  StartServer();
  const QString others[] = {
      "short.SMG",
      "240131235959_250991234567890.smg",
      "X240131235959_250991234567890.SMG",
      "240131235959_250991234567890.SMG.bak",
      "241331235959_250991234567890.SMG",
      "240131235959\\250991234567890.SMG",
      "notes.txt",
  };
  for (const QString& name : others) ASSERT_TRUE(server->writeFile(Remote(name), kMessage));
  // A folder holding a message file: NLST of /DATA lists the folder only.
  ASSERT_TRUE(server->writeFile("DATA/sub/" + kFileName, kMessage));
  ASSERT_TRUE(server->writeFile(Remote("240201000000_" + kImsi + ".SMG"), kMessage));
  StartIntake();

  ASSERT_TRUE(SpinUntil([&] { return ReceiveRows().size() == 1; }));
  ASSERT_TRUE(SpinUntil([&] { return Commands("NLST").size() >= 3; }));
  for (const QString& cmd : {QStringLiteral("SIZE"), QStringLiteral("RETR"), QStringLiteral("DELE")}) {
    const QStringList sent = Commands(cmd);
    for (const QString& line : sent) {
      EXPECT_TRUE(line.endsWith(" 240201000000_" + kImsi + ".SMG")) << line.toStdString();
      EXPECT_FALSE(line.contains('/')) << line.toStdString();
    }
  }
  for (const QString& name : others) EXPECT_TRUE(server->exists(Remote(name))) << name.toStdString();
  EXPECT_TRUE(server->exists("DATA/sub/" + kFileName));
  EXPECT_EQ(intake->FileList(), QStringList{});
  EXPECT_EQ(QDir(host.setting.FTP_Dir).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

TEST_F(FtpIntakeRemote, TheTraceLogFollowsTheDialogueAndNeverHoldsThePassword) {
  ftptest::FtpServerOptions options;
  options.password = "Pw-7c1d-unique";
  StartServer(options);
  host.setting.FTP_trace = 1;
  ASSERT_TRUE(server->writeFile(Remote(kFileName), kMessage));
  StartIntake();
  ASSERT_TRUE(SpinUntil([&] { return ReceiveRows().size() == 1; }));
  ASSERT_TRUE(SpinUntil([&] { return !server->exists(Remote(kFileName)); }));
  intake->Stop();

  const QString trace = TraceText();
  const QString expected[] = {
      ft::kConnected + "127.0.0.1",
      ft::kListing + "127.0.0.1",
      " " + kFileName + "\r\n",  // the listing line itself
      ft::kAddedToList.arg(kFileName),
      ft::kPreparing + kFileName,
      ft::kSizeKnown.arg(kMessage.size()),
      ft::kTransferStartedTrace.arg(kFileName),
      ft::kTransferDone.arg(kFileName),
  };
  qsizetype at = 0;
  for (const QString& line : expected) {
    const qsizetype found = trace.indexOf(line, at);
    EXPECT_GE(found, 0) << "missing or out of order: " << line.toStdString() << "\n" << trace.toStdString();
    if (found >= 0) at = found;
  }
  // Each line is the text-log line: date, time, text.
  for (const QString& line : trace.split("\r\n", Qt::SkipEmptyParts))
    EXPECT_TRUE(QRegularExpression(R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d .+)").match(line).hasMatch()) << line.toStdString();

  const QString password = options.password;
  EXPECT_FALSE(trace.contains(password));
  for (const LogEntry& row : LogRows()) {
    EXPECT_FALSE(row.message.contains(password));
    EXPECT_FALSE(row.detail.contains(password));
  }
  for (const QString& event : host.events) EXPECT_FALSE(event.contains(password));
}

TEST_F(FtpIntakeRemote, WithoutTraceThereIsNoTraceLog) {
  StartServer();
  ASSERT_TRUE(server->writeFile(Remote(kFileName), kMessage));
  StartIntake();
  ASSERT_TRUE(SpinUntil([&] { return ReceiveRows().size() == 1; }));
  EXPECT_FALSE(QFileInfo::exists(host.binDir + "/LOG/FTP.log"));
}

TEST_F(FtpIntakeRemote, WhileTheArchiveRunsNothingIsListedFetchedOrStored) {
  StartServer();
  ASSERT_TRUE(server->writeFile(Remote(kFileName), kMessage));
  host.archiveBusy = true;
  StartIntake();
  ASSERT_TRUE(SpinUntil([&] { return intake->IsConnected(); }));
  SpinFor(700);  // several cycles
  EXPECT_TRUE(Commands("NLST").isEmpty());
  EXPECT_TRUE(Commands("RETR").isEmpty());
  EXPECT_TRUE(ReceiveRows().isEmpty());
  host.archiveBusy = false;
  EXPECT_TRUE(SpinUntil([&] { return ReceiveRows().size() == 1; }));
}

// SOCKS4, SOCKS4A and SOCKS5 carry the whole session through the proxy
// given by FTP_socks_* (the data connections passive, as SOCKS needs).
TEST_F(FtpIntakeRemote, EverySocksTypeCarriesTheIntakeThroughTheProxy) {
  StartServer();
  ftptest::SocksTestProxy proxy("proxyuser", "Socks-Pa55-secret");
  QString why;
  ASSERT_TRUE(proxy.start(&why)) << why.toStdString();
  host.setting.FTP_socks_server = "127.0.0.1";
  host.setting.FTP_socks_proxy_port = QString::number(proxy.port());
  host.setting.FTP_socks_user = "proxyuser";
  host.setting.FTP_socks_password = "Socks-Pa55-secret";
  host.setting.FTP_trace = 1;

  const struct {
    int type;
    const char* logged;
    const char* name;
  } cases[] = {{2, "CONNECT 4 ", "240131000002_250991234567890.SMG"},
               {3, "CONNECT 4a ", "240131000003_250991234567890.SMG"},
               {4, "CONNECT 5 ", "240131000004_250991234567890.SMG"}};
  int stored = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    host.setting.FTP_connection_type = static_cast<std::uint8_t>(c.type);
    const auto tunnelsBefore = proxy.logLines().size();
    ASSERT_TRUE(server->writeFile(Remote(c.name), kMessage));
    StartIntake();
    ++stored;
    ASSERT_TRUE(SpinUntil([&] { return ReceiveRows().size() == stored; })) << TraceText().toStdString();
    EXPECT_TRUE(SpinUntil([&] { return !server->exists(Remote(c.name)); }));
    intake->Stop();
    intake.reset();
    const QStringList tunnels = proxy.logLines().mid(tunnelsBefore);
    ASSERT_FALSE(tunnels.isEmpty());
    EXPECT_EQ(tunnels[0], c.logged + QStringLiteral("127.0.0.1:") + QString::number(server->port()));
    for (const QString& t : tunnels) EXPECT_TRUE(t.startsWith(c.logged)) << t.toStdString();
  }
  EXPECT_FALSE(TraceText().contains("Socks-Pa55-secret"));
  for (const LogEntry& row : LogRows()) EXPECT_FALSE(row.detail.contains("Socks-Pa55-secret"));
}

TEST_F(FtpIntakeRemote, StopQuitsTheSessionAndEndsTheCycle) {
  StartServer();
  StartIntake();
  ASSERT_TRUE(SpinUntil([&] { return !Commands("NLST").isEmpty(); }));
  intake->Stop();
  EXPECT_TRUE(SpinUntil([&] { return !Commands("QUIT").isEmpty(); }));
  const auto lists = Commands("NLST").size();
  SpinFor(500);
  EXPECT_EQ(Commands("NLST").size(), lists);
  EXPECT_EQ(server->loginCount(), 1);
}

}  // namespace
}  // namespace core::ftptesting
