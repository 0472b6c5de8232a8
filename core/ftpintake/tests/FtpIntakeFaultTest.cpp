// The remote half when the server refuses or breaks off.

#include "core/ftpintake/FtpIntakeTexts.h"
#include "core/ftpintake/tests/FtpIntakeFixture.h"

namespace core::ftptesting {
namespace {

namespace ft = ftptexts;

class FtpIntakeFault : public FtpIntakeFixture {
 protected:
  void SetUp() override {
    FtpIntakeFixture::SetUp();
    AddUser(kPhone, kImsi);
  }
  QStringList Commands(const QString& prefix) const { return server->events("CMD " + prefix); }
};

TEST_F(FtpIntakeFault, ARefusedLoginIsNoConnectionAndIsRetriedByTheTimer) {
  ftptest::FtpServerOptions options;
  options.refuseLogin = true;
  StartServer(options);
  ASSERT_TRUE(server->writeFile(Remote(kFileName), kMessage));
  StartIntake();

  ASSERT_TRUE(SpinUntil([&] { return server->events("LOGIN-FAILED").size() >= 3; }));
  EXPECT_FALSE(intake->IsConnected());
  EXPECT_TRUE(Commands("CWD").isEmpty());
  EXPECT_TRUE(Commands("NLST").isEmpty());
  EXPECT_EQ(LogCount(ft::kConnected + "127.0.0.1"), 0);
  ASSERT_TRUE(SpinUntil([&] { return LogCount(ft::kCannotConnect + "127.0.0.1") >= 3; }));
  for (const LogEntry& row : LogRows()) {
    if (row.message == ft::kCannotConnect + "127.0.0.1") {
      EXPECT_EQ(row, (LogEntry{0, row.message, "Папка /DATA"}));
    }
  }
  EXPECT_TRUE(server->exists(Remote(kFileName)));
  EXPECT_TRUE(ReceiveRows().isEmpty());
}

TEST_F(FtpIntakeFault, AFolderThatCannotBeEnteredIsNoConnectionEither) {
  StartServer();
  host.setting.FTP_folder = "/MISSING";
  ASSERT_TRUE(server->writeFile(kFileName, kMessage));  // in the login folder
  StartIntake();
  ASSERT_TRUE(SpinUntil([&] { return LogCount(ft::kCannotConnect + "127.0.0.1") >= 2; }));
  EXPECT_FALSE(intake->IsConnected());
  EXPECT_TRUE(Commands("NLST").isEmpty());
  EXPECT_TRUE(server->exists(kFileName));
}

TEST_F(FtpIntakeFault, ARefusedDeleteStoresTheMessageOnceNotInEveryCycle) {
  ftptest::FtpServerOptions options;
  options.refuseDele = true;
  StartServer(options);
  ASSERT_TRUE(server->writeFile(Remote(kFileName), kMessage));
  StartIntake();

  ASSERT_TRUE(SpinUntil([&] { return ReceiveRows().size() == 1; }));
  const auto lists = Commands("NLST").size();
  ASSERT_TRUE(SpinUntil([&] { return Commands("NLST").size() >= lists + 4; }));
  EXPECT_EQ(ReceiveRows().size(), 1);
  EXPECT_EQ(Commands("RETR").size(), 1);
  EXPECT_GE(Commands("DELE").size(), 2) << "the delete is tried again";
  EXPECT_TRUE(server->exists(Remote(kFileName)));
  EXPECT_TRUE(QFileInfo::exists(FtpIntake::TakenPath(host.setting.FTP_Dir, kFileName)));

  // Also a new intake (a restart of the service) does not take it in again.
  intake->Stop();
  intake.reset();
  StartIntake();
  const auto retrs = Commands("RETR").size();
  ASSERT_TRUE(SpinUntil([&] { return server->loginCount() == 2 && Commands("DELE").size() >= 4; }));
  EXPECT_EQ(Commands("RETR").size(), retrs);
  EXPECT_EQ(ReceiveRows().size(), 1);

  // Once the server no longer lists it, the marker goes.
  QFile::remove(server->path(Remote(kFileName)));
  EXPECT_TRUE(SpinUntil([&] { return !QFileInfo::exists(FtpIntake::TakenPath(host.setting.FTP_Dir, kFileName)); }));
}

TEST_F(FtpIntakeFault, ADownloadBrokenOffInTheMiddleIsResumedAndNeverStoredHalf) {
  ftptest::FtpServerOptions options;
  options.dropRetrAfter = 120;  // every RETR: 120 bytes, then both connections closed
  StartServer(options);
  QByteArray content = kMessage + "\r\n";
  content += QByteArray(300 - content.size(), 'y');
  ASSERT_TRUE(server->writeFile(Remote(kFileName), content));
  StartIntake();

  ASSERT_TRUE(SpinUntil([&] { return ReceiveRows().size() == 1; }, 20000)) << TraceText().toStdString();
  EXPECT_EQ(ReceiveRows()[0]["Message"].toString(), QString::fromLatin1(kMessage));
  EXPECT_EQ(Commands("REST 120").size(), 1) << server->logLines().join('\n').toStdString();
  EXPECT_EQ(Commands("REST 240").size(), 1);
  EXPECT_GE(server->loginCount(), 3) << "each drop ends the session; the timer reconnects";
  EXPECT_GE(LogCount(ft::kConnectionLost + "127.0.0.1"), 1);
  EXPECT_GE(LogCount(ft::kFtpErrorRow), 1);
  EXPECT_EQ(LogCount(ft::kNewMessage), 1) << "no part of the file was processed before it was whole";
}

TEST_F(FtpIntakeFault, AServerThatGoesAwayIsReportedAndReconnectedTo) {
  StartServer();
  StartIntake();
  ASSERT_TRUE(SpinUntil([&] { return intake->IsConnected(); }));
  server->stop();
  ASSERT_TRUE(SpinUntil([&] { return LogCount(ft::kConnectionLost + "127.0.0.1") == 1; }));
  EXPECT_FALSE(intake->IsConnected());
  const std::vector<LogEntry> rows = LogRows();
  EXPECT_TRUE(std::find(rows.begin(), rows.end(), LogEntry{1, ft::kConnectionLost + "127.0.0.1", ""}) != rows.end());
  ASSERT_TRUE(SpinUntil([&] { return LogCount(ft::kCannotConnect + "127.0.0.1") >= 1; }));

  QString why;
  ASSERT_TRUE(server->start(&why)) << why.toStdString();
  ASSERT_TRUE(server->writeFile(Remote(kFileName), kMessage));
  EXPECT_TRUE(SpinUntil([&] { return ReceiveRows().size() == 1; }));
  EXPECT_EQ(LogCount(ft::kConnected + "127.0.0.1"), 2);
}

}  // namespace
}  // namespace core::ftptesting
