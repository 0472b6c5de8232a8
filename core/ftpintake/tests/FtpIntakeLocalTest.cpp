// The start checks, and the local half: FTP_Dir into Receive.

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/ftpintake/FtpIntakeTexts.h"
#include "core/ftpintake/tests/FtpIntakeFixture.h"

namespace core::ftptesting {
namespace {

namespace ft = ftptexts;

using FtpIntakeStart = FtpIntakeFixture;

struct StartCase {
  const char* label;
  std::function<void(CoreSetting&)> set;
  FtpIntake::Mode mode;
  LogEntry last;  // the row after "Запускаю поток ..."
};

TEST_F(FtpIntakeStart, SettingsDecideWhetherAndHowTheIntakeRuns) {
  auto remote = [](CoreSetting& s) {
    s.FTP_server_name = "ftp.example.test";
    s.FTP_server_port = "6000";
    s.FTP_folder = "/DATA";
    s.FTP_user_name = "administrator";
    s.FTP_password = "pw";
  };
  const QString notStarted = ft::kNotStarted;
  const StartCase cases[] = {
      {"no server name", [](CoreSetting& s) { s.FTP_server_name.clear(); }, FtpIntake::Mode::Off,
       {2, ft::kNoServerNotStarted, ft::kNoServerName}},
      {"localhost", [](CoreSetting& s) { s.FTP_server_name = "localhost"; }, FtpIntake::Mode::Local,
       {0, ft::kStarted, ft::kServesLocal}},
      {"Localhost is a remote name, and without a password it does not start",
       [&](CoreSetting& s) {
         remote(s);
         s.FTP_server_name = "Localhost";
         s.FTP_password.clear();
       },
       FtpIntake::Mode::Off, {0, notStarted, ft::kNoPassword}},
      {"everything missing, in order",
       [](CoreSetting& s) {
         s.FTP_server_name = "ftp.example.test";
         s.FTP_server_port.clear();
         s.FTP_folder.clear();
         s.FTP_user_name.clear();
         s.FTP_password.clear();
       },
       FtpIntake::Mode::Off,
       {0, notStarted, ft::kNoPort + ft::kNoFolder + ft::kNoUser + ft::kNoPassword}},
      {"port not a number", [&](CoreSetting& s) { remote(s), s.FTP_server_port = "60x"; }, FtpIntake::Mode::Off,
       {0, notStarted, ft::kBadPort}},
      {"FTP proxy type cannot be served and is not replaced by a direct connection",
       [&](CoreSetting& s) { remote(s), s.FTP_connection_type = 1; }, FtpIntake::Mode::Off,
       {0, notStarted, ft::kProxyTypeUnsupported}},
      {"unknown connection type", [&](CoreSetting& s) { remote(s), s.FTP_connection_type = 7; },
       FtpIntake::Mode::Off, {0, notStarted, ft::kUnknownConnectionType.arg(7)}},
      {"SOCKS without its server",
       [&](CoreSetting& s) {
         remote(s);
         s.FTP_connection_type = 4;
         s.FTP_socks_proxy_port = "2048";
       },
       FtpIntake::Mode::Off, {0, notStarted, ft::kNoSocksServer}},
      {"remote", remote, FtpIntake::Mode::Remote, {0, ft::kStarted, ft::kServesRemote}},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.label);
    for (host.tables.LogTable().First(); !host.tables.LogTable().Eof();) host.tables.LogTable().Delete();
    host.events.clear();
    CoreSetting s = host.setting;
    c.set(s);
    std::swap(host.setting, s);
    FtpIntake intake(host, FastIntervals());
    intake.Start();
    EXPECT_EQ(intake.mode(), c.mode);
    EXPECT_EQ(host.events, QStringList{ft::kEventStarting});
    const std::vector<LogEntry> expected{{0, ft::kStarting, ""}, c.last};
    EXPECT_EQ(LogRows(), expected);
    intake.Stop();
    std::swap(host.setting, s);
  }
}

class FtpIntakeLocalFiles : public FtpIntakeFixture {
 protected:
  void SetUp() override {
    FtpIntakeFixture::SetUp();
    host.setting.FTP_server_name = "localhost";
    AddUser(kPhone, kImsi);
  }
};

TEST_F(FtpIntakeLocalFiles, FilesDroppedIntoTheFolderAreStoredAndRemovedWithoutAnyConnection) {
  // A listening server that must never hear from the intake.
  ftptest::FtpTestServer untouched;
  ASSERT_TRUE(untouched.start());
  host.setting.FTP_server_port = QString::number(untouched.port());
  StartIntake();
  ASSERT_EQ(intake->mode(), FtpIntake::Mode::Local);

  ASSERT_TRUE(WriteFile(Local(kFileName), kMessage + "\r\n#2#03#00#second line\r\n"));
  ASSERT_TRUE(SpinUntil([&] { return !QFileInfo::exists(Local(kFileName)); }));
  const auto rows = ReceiveRows();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0]["Phone"].toString(), kPhone);
  EXPECT_EQ(rows[0]["IMSI"].toString(), kImsi);
  EXPECT_EQ(rows[0]["Port"].toInt(), 0);
  EXPECT_EQ(rows[0]["ClassMessage"].toInt(), 2);
  EXPECT_EQ(rows[0]["Message"].toString(), QString::fromLatin1(kMessage));
  EXPECT_EQ(rows[0]["Other"].toString(), kSentOther);
  EXPECT_EQ(LogCount(ft::kNewMessage), 1);
  EXPECT_EQ(LogCount(ft::kDeletingStored), 1);

  // Every cycle looks again.
  const QString second = "240201000000_" + kImsi + ".SMG";
  ASSERT_TRUE(WriteFile(Local(second), "#1#04#01#gps"));
  ASSERT_TRUE(SpinUntil([&] { return !QFileInfo::exists(Local(second)); }));
  ASSERT_EQ(ReceiveRows().size(), 2);
  EXPECT_EQ(ReceiveRows()[1]["ClassMessage"].toInt(), 4);
  EXPECT_EQ(untouched.connectionCount(), 0);
}

TEST_F(FtpIntakeLocalFiles, EachKindOfFileIsHandledAsItsNameAndSenderSay) {
  const QString unknown = "240131235959_250990000000000.SMG";
  const QString badDate = "241331235959_250991234567890.SMG";  // month 13
  const QString empty = "240131235958_250991234567890.SMG";
  const QString hidden = ".240131235957_250991234567890.SMG";
  const QString lower = "240131235956_250991234567890.smg";
  const QString part = kFileName + ".part";
  const QString shortFrames = "240131235955_250991234567890.SMG";
  ASSERT_TRUE(WriteFile(Local(unknown), kMessage));
  ASSERT_TRUE(WriteFile(Local(badDate), kMessage));
  ASSERT_TRUE(WriteFile(Local(empty), ""));
  ASSERT_TRUE(WriteFile(Local(hidden), kMessage));
  ASSERT_TRUE(WriteFile(Local(lower), kMessage));
  ASSERT_TRUE(WriteFile(Local(part), kMessage));
  ASSERT_TRUE(WriteFile(Local(shortFrames), "#1#02#00#"));

  FtpIntake intake(host, FastIntervals());
  intake.ProcessDataFiles();

  EXPECT_TRUE(ReceiveRows().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(Local(unknown))) << "unknown sender: removed";
  EXPECT_FALSE(QFileInfo::exists(Local(badDate))) << "not a message file name: removed";
  EXPECT_FALSE(QFileInfo::exists(Local(shortFrames))) << "malformed message: removed";
  for (const QString& kept : {empty, hidden, lower, part}) EXPECT_TRUE(QFileInfo::exists(Local(kept))) << kept.toStdString();

  // In name order: the malformed message, the unknown sender, the bad date.
  const std::vector<LogEntry> expected{
      {0, ft::kNewMessage, "FTP"},
      {2, "Нарушен формат сообщения, сообщение не обработано !!!", ""},
      {0, ft::kDeletingStored, ""},
      {0, ft::kNewMessage, "FTP"},
      {1, ft::kUnknownSender, ft::kUnknownSenderDetail.arg("250990000000000")},
      {0, ft::kNewMessage, "FTP"},
      {2, ft::kFileError, ft::kBadFileName},
  };
  EXPECT_EQ(LogRows(), expected);
}

TEST_F(FtpIntakeLocalFiles, LockedFilesAndTheArchiveLeaveEverythingInPlace) {
  ASSERT_TRUE(WriteFile(Local(kFileName), kMessage));
  FtpIntake intake(host, FastIntervals());

  host.archiveBusy = true;
  intake.ProcessDataFiles();
  EXPECT_TRUE(QFileInfo::exists(Local(kFileName)));
  EXPECT_TRUE(LogRows().empty());
  host.archiveBusy = false;

  // An upload still being written under a lock of its writer.
  const int fd = ::open(QFile::encodeName(Local(kFileName)).constData(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_TRUE(FtpDataFiles::IsFileLocked(Local(kFileName)));
  intake.ProcessDataFiles();
  EXPECT_TRUE(QFileInfo::exists(Local(kFileName)));
  EXPECT_TRUE(ReceiveRows().isEmpty());
  ::close(fd);

  EXPECT_FALSE(FtpDataFiles::IsFileLocked(Local(kFileName)));
  EXPECT_TRUE(FtpDataFiles::IsFileLocked(Local("absent.SMG")));
  intake.ProcessDataFiles();
  EXPECT_FALSE(QFileInfo::exists(Local(kFileName)));
  EXPECT_EQ(ReceiveRows().size(), 1);
}

TEST_F(FtpIntakeLocalFiles, TheArchiveStartingDuringACycleStopsItWithTheFilesKept) {
  host.setting.FTP_server_name = "localhost";
  host.archiveBusy = true;
  StartIntake();
  ASSERT_TRUE(WriteFile(Local(kFileName), kMessage));
  SpinFor(600);  // several cycles
  EXPECT_TRUE(QFileInfo::exists(Local(kFileName)));
  EXPECT_TRUE(ReceiveRows().isEmpty());
  host.archiveBusy = false;
  EXPECT_TRUE(SpinUntil([&] { return ReceiveRows().size() == 1; }));
}

TEST_F(FtpIntakeLocalFiles, AFileWhoseRowCannotBeStoredWaitsForALaterPass) {
  ASSERT_TRUE(WriteFile(Local(kFileName), kMessage));
  FtpIntake intake(host, FastIntervals());

  host.tables.ReceiveTable().Close();
  intake.ProcessDataFiles();
  EXPECT_TRUE(QFileInfo::exists(Local(kFileName))) << "Receive closed";
  EXPECT_EQ(LogCount("Таблица принятых сообщений не активна"), 1);

  host.tables.UserTable().Close();
  intake.ProcessDataFiles();
  EXPECT_TRUE(QFileInfo::exists(Local(kFileName))) << "Users closed: the sender cannot be known";
  EXPECT_EQ(LogCount(ft::kUnknownSender), 0);

  host.tables.OpenTables(host.setting.Data_Dir);
  intake.ProcessDataFiles();
  EXPECT_FALSE(QFileInfo::exists(Local(kFileName)));
  ASSERT_EQ(ReceiveRows().size(), 1);
  EXPECT_EQ(ReceiveRows()[0]["Phone"].toString(), kPhone);
}

}  // namespace
}  // namespace core::ftptesting
