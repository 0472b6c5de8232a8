// The start checks, and the local half: FTP_Dir into Receive.

#include <QFile>
#include <QStringEncoder>

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
  // Each file removed without a row leaves its name and content in the Log.
  const std::vector<LogEntry> expected{
      {0, ft::kNewMessage, "FTP"},
      {2, "Нарушен формат сообщения, сообщение не обработано !!!", ""},
      {0, ft::kDeletingStored, ft::kFileContent.arg(shortFrames, "#1#02#00#")},
      {0, ft::kNewMessage, "FTP"},
      {1, ft::kUnknownSender,
       ft::kUnknownSenderDetail.arg("250990000000000") + "\r\n" + ft::kFileContent.arg(unknown, kMessage)},
      {0, ft::kNewMessage, "FTP"},
      {2, ft::kFileError, ft::kBadFileName + "\r\n" + ft::kFileContent.arg(badDate, kMessage)},
  };
  EXPECT_EQ(LogRows(), expected);
}

bool EntryExists(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

TEST_F(FtpIntakeLocalFiles, OnlyRegularFilesAreReadAndAnythingElseIsRemovedUnread) {
  // A readable file elsewhere on the machine, a well-formed message at that.
  const QString outside = root.path() + "/outside.txt";
  ASSERT_TRUE(WriteFile(outside, kMessage));
  struct Entry {
    const char* label;
    QString name;
    std::function<bool(const QString& path)> make;
  };
  const Entry entries[] = {
      {"link to a file", kFileName, [&](const QString& p) { return QFile::link(outside, p); }},
      {"link to nowhere", "240131235958_" + kImsi + ".SMG",
       [&](const QString& p) { return QFile::link(root.path() + "/absent", p); }},
      {"named pipe", "240131235957_" + kImsi + ".SMG",
       [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }},
  };
  for (const Entry& e : entries) ASSERT_TRUE(e.make(Local(e.name))) << e.label;

  FtpIntake intake(host, FastIntervals());
  intake.ProcessDataFiles();

  EXPECT_TRUE(ReceiveRows().isEmpty());
  EXPECT_EQ(ReadFile(outside), kMessage) << "the target of a link is never touched";
  const std::vector<LogEntry> rows = LogRows();
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.label);
    EXPECT_FALSE(EntryExists(Local(e.name)));
    EXPECT_EQ(std::count(rows.begin(), rows.end(), LogEntry{2, ft::kFileError, ft::kNotRegularFile.arg(e.name)}), 1);
  }
}

TEST_F(FtpIntakeLocalFiles, TextsAreReadAsUtf8OrElseInTheUnitsSingleByteCodePage) {
  const QString cyrillic = QString::fromUtf8("#1#03#00#Привет, ёжик №5");
  QStringEncoder toCp1251("windows-1251");
  ASSERT_TRUE(toCp1251.isValid());
  const QByteArray singleByte = toCp1251(cyrillic);
  ASSERT_FALSE(toCp1251.hasError());
  struct Case {
    const char* label;
    QByteArray bytes;
    QString stored;
  };
  const Case cases[] = {
      {"UTF-8", cyrillic.toUtf8() + "\r\n", cyrillic},
      {"Windows-1251", singleByte + "\r\n", cyrillic},
      // One stray byte makes the whole file single-byte text.
      {"UTF-8 with a byte of another code page", cyrillic.toUtf8() + "\xB9", QString::fromUtf8("#1#03#00#РџСЂРёРІРµС‚, С‘Р¶РёРє в„–5№")},
      {"plain ASCII", kMessage, QString::fromLatin1(kMessage)},
  };
  int second = 10;
  for (const Case& c : cases)
    ASSERT_TRUE(WriteFile(Local(QStringLiteral("2401312359%1_").arg(second++) + kImsi + ".SMG"), c.bytes));

  FtpIntake intake(host, FastIntervals());
  intake.ProcessDataFiles();
  const auto rows = ReceiveRows();
  ASSERT_EQ(rows.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(rows[int(i)]["Message"].toString(), cases[i].stored) << cases[i].label;
}

TEST_F(FtpIntakeLocalFiles, AFileLongerThanAnyUnitWritesIsRefusedWithItsNameAndBeginningLogged) {
  const QByteArray head = kMessage + "\r\n";
  const QByteArray atBound = head + QByteArray(kMaxMessageFileSize - head.size(), 'x');
  const QByteArray overBound = atBound + "x";
  const QByteArray hugeLine = "#1#02#00#" + QByteArray(20 * 1024 * 1024, 'y');
  const QString atName = "240131235950_" + kImsi + ".SMG";
  const QString overName = "240131235951_" + kImsi + ".SMG";
  const QString hugeName = "240131235952_" + kImsi + ".SMG";
  ASSERT_TRUE(WriteFile(Local(atName), atBound));
  ASSERT_TRUE(WriteFile(Local(overName), overBound));
  ASSERT_TRUE(WriteFile(Local(hugeName), hugeLine));

  FtpIntake intake(host, FastIntervals());
  intake.ProcessDataFiles();

  const auto stored = ReceiveRows();
  ASSERT_EQ(stored.size(), 1) << "a file as long as the bound is still a message";
  EXPECT_EQ(stored[0]["Message"].toString(), QString::fromLatin1(kMessage));
  struct Refused {
    QString name;
    QByteArray bytes;
  };
  for (const Refused& r : {Refused{overName, overBound}, Refused{hugeName, hugeLine}}) {
    SCOPED_TRACE(r.name.toStdString());
    EXPECT_FALSE(QFileInfo::exists(Local(r.name)));
    const QString shown = ft::kFileContent.arg(r.name, QString::fromLatin1(r.bytes.left(kRefusedContentShown)));
    const LogEntry row{2, ft::kFileError,
                       ft::kFileTooLarge.arg(r.name).arg(r.bytes.size()).arg(kMaxMessageFileSize) + "\r\n" + shown};
    const auto rows = LogRows();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), row), 1);
  }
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
