// The real CoreQuillmar executable under the service layer, on a machine root
// of its own, judged by the real tables and the registry it leaves.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include "core/config/CoreSettings.h"
#include "core/service/ServiceTexts.h"
#include "core/tables/Schema.h"
#include "core/text/MessageTexts.h"
#include "platform/registry/Registry.h"
#include "platform/service/ServiceController.h"
#include "platform/tables/Table.h"

namespace {

const QString kRootPhone = "+380501234567";

struct LogLine {
  int type;
  QString message;
  QString other;
  bool operator==(const LogLine&) const = default;
};

void PrintTo(const LogLine& l, std::ostream* os) {
  *os << "{" << l.type << ", \"" << l.message.toStdString() << "\", \"" << l.other.toStdString() << "\"}";
}

class CoreServiceProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    env.insert("QUILLMAR_ROOT", root.path());
    env.insert("QUILLMAR_START_DELAY_MS", "50");
    qputenv("QUILLMAR_START_DELAY_MS", "50");  // for the processes the controller starts
  }

  QString BinDir() const { return root.path() + "/QUILLMAR SERVER"; }

  int RunCore(const QStringList& args, QString* errorOutput = nullptr, const QString& workingDir = QString()) {
    QProcess p;
    p.setProcessEnvironment(env);
    if (!workingDir.isEmpty()) p.setWorkingDirectory(workingDir);
    p.start(CORE_QUILLMAR_PATH, args);
    if (!p.waitForFinished(20000)) return -1;
    if (errorOutput) *errorOutput = QString::fromLocal8Bit(p.readAllStandardError());
    return p.exitCode();
  }

  std::optional<platform::ServiceController> Installed() {
    if (RunCore({"--install"}) != 0) return std::nullopt;
    auto controller = platform::ServiceController::Open("QuillmarCoreService", root.path());
    if (controller) controller->SetTimeouts({2000, 15000, 20, 1500});
    return controller;
  }

  void WriteConfig(std::initializer_list<std::pair<const char*, QVariant>> values, bool defaultsFirst = true) {
    platform::Registry r(platform::RegistryHive::LocalMachine, root.path());
    if (defaultsFirst) core::WriteDefaultSettings(r, BinDir());
    r.CloseKey();
    ASSERT_TRUE(r.OpenKey(core::ConfigKeyPath(), true));
    for (const auto& [name, value] : values) {
      if (value.typeId() == QMetaType::Int)
        r.WriteInteger(name, value.toInt());
      else
        r.WriteString(name, value.toString());
    }
  }

  QVariant Stored(const char* name) {
    platform::Registry r(platform::RegistryHive::LocalMachine, root.path());
    if (!r.OpenKeyReadOnly(core::ConfigKeyPath()) || !r.ValueExists(name)) return {};
    if (r.GetDataType(name) == platform::RegistryDataType::Integer) return r.ReadInteger(name);
    return r.ReadString(name);
  }

  QList<QVariantMap> Rows(const QString& dataDir, const char* table) {
    platform::Table t(platform::Database::Sqlite(dataDir), core::SharedTableDef(table));
    t.Open();
    QList<QVariantMap> rows;
    for (t.First(); !t.Eof(); t.Next()) rows.append(t.Row());
    return rows;
  }

  QList<LogLine> LogLines(const QString& dataDir) {
    QList<LogLine> lines;
    for (const auto& row : Rows(dataDir, "Log"))
      lines.append({row["TypeMessage"].toInt(), row["Message"].toString(), row["Other"].toString()});
    return lines;
  }

  QString TextLog(const QString& name) {
    QFile f(BinDir() + "/LOG/" + name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  QTemporaryDir root;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

using namespace core::texts;

TEST_F(CoreServiceProcess, FirstStartWithoutConfigurationCreatesEverythingAndLogsItsLife) {
  auto controller = Installed();
  ASSERT_TRUE(controller);
  QString error;
  ASSERT_TRUE(controller->Start(&error)) << error.toStdString();
  EXPECT_EQ(controller->QueryState(), platform::ServiceState::Running);
  ASSERT_TRUE(controller->Stop(&error)) << error.toStdString();
  EXPECT_EQ(controller->QueryState(), platform::ServiceState::Stopped);
  EXPECT_FALSE(controller->DiedUnexpectedly());

  for (const char* dir : {"DATA", "ARHIV", "FTP/DATA", "LOG"})
    EXPECT_TRUE(QDir(BinDir() + "/" + dir).exists()) << dir;
  for (const auto& def : core::SharedTableDefs())
    EXPECT_TRUE(QFile::exists(BinDir() + "/DATA/" + def.name + ".db")) << def.name.toStdString();
  EXPECT_EQ(Stored("Bin_Dir").toString(), BinDir());
  EXPECT_EQ(Stored("FTP_manage").toInt(), 0);

  const QList<LogLine> expected = {
      {0, kStartingService.toString(), ""},
      {0, kStartingSendThread.toString(), ""},
      {0, kSendThreadStarted.toString(), ""},
      {0, kStartingCommandThread.toString(), ""},
      {0, kCommandThreadStarted.toString(), ""},
      {1, kServiceStarted.toString(), ""},
      {1, kServiceStopped.toString(), ""},
  };
  EXPECT_EQ(LogLines(BinDir() + "/DATA"), expected);
}

TEST_F(CoreServiceProcess, PauseQueuesTheNoticeForTheRootPhoneAndContinueLogs) {
  WriteConfig({{"Root_Phone", kRootPhone}});
  auto controller = Installed();
  ASSERT_TRUE(controller);
  QString error;
  ASSERT_TRUE(controller->Start(&error)) << error.toStdString();
  ASSERT_TRUE(controller->Pause(&error)) << error.toStdString();
  EXPECT_EQ(controller->QueryState(), platform::ServiceState::Paused);
  ASSERT_TRUE(controller->Continue(&error)) << error.toStdString();
  ASSERT_TRUE(controller->Stop(&error)) << error.toStdString();

  const QList<LogLine> expected = {
      {0, kStartingService.toString(), ""},       {0, kStartingSendThread.toString(), ""},
      {0, kSendThreadStarted.toString(), ""},     {0, kStartingCommandThread.toString(), ""},
      {0, kCommandThreadStarted.toString(), ""},  {1, kServiceStarted.toString(), ""},
      {1, kServicePaused.toString(), ""},         {1, kServiceContinued.toString(), ""},
      {1, kServiceStopped.toString(), ""},
  };
  EXPECT_EQ(LogLines(BinDir() + "/DATA"), expected);
  const auto send = Rows(BinDir() + "/DATA", "Send");
  ASSERT_EQ(send.size(), 1);
  EXPECT_EQ(send[0]["Phone"].toString(), kRootPhone);
  EXPECT_EQ(send[0]["Message"].toString(), kNoticeSuspend.toString());
  EXPECT_EQ(send[0]["SendStatus"].toInt(), 0);
}

TEST_F(CoreServiceProcess, RootPhoneOfTwelveCharactersQueuesNothing) {
  WriteConfig({{"Root_Phone", "+38050123456"}});
  auto controller = Installed();
  ASSERT_TRUE(controller);
  ASSERT_TRUE(controller->Start());
  ASSERT_TRUE(controller->Pause());
  ASSERT_TRUE(controller->Stop());
  EXPECT_TRUE(Rows(BinDir() + "/DATA", "Send").isEmpty());
}

TEST_F(CoreServiceProcess, EmptyDataDirBringsBackEveryDefaultButTheSetDirectories) {
  const QString bin = root.path() + "/srv";
  WriteConfig({{"Bin_Dir", bin}, {"Data_Dir", ""}, {"Arhiv_Dir", root.path() + "/arc"}, {"Send_Delay", 7},
               {"FTP_manage", 1}});
  EXPECT_EQ(RunCore({"--install"}), 0);
  auto controller = platform::ServiceController::Open("QuillmarCoreService", root.path());
  ASSERT_TRUE(controller);
  ASSERT_TRUE(controller->Start());
  ASSERT_TRUE(controller->Stop());
  EXPECT_EQ(Stored("Data_Dir").toString(), bin + "/DATA");
  EXPECT_EQ(Stored("Arhiv_Dir").toString(), root.path() + "/arc");
  EXPECT_EQ(Stored("Send_Delay").toInt(), 2);
  EXPECT_EQ(Stored("FTP_manage").toInt(), 0);
  EXPECT_TRUE(QDir(root.path() + "/arc").exists());
  EXPECT_EQ(LogLines(bin + "/DATA").size(), 7);
}

TEST_F(CoreServiceProcess, MissingVpStopsReadingAndIsReportedInTheErrorLog) {
  WriteConfig({{"Bin_Dir", BinDir()},
               {"Data_Dir", BinDir() + "/DATA"},
               {"Arhiv_Dir", BinDir() + "/ARHIV"},
               {"FTP_Dir", BinDir() + "/FTP/DATA"},
               {"Arhiv_Base", 1},
               {"Clear_Base", 1},
               {"Send_Delay", 2},
               {"Input_Text_Delay", 2},
               {"CTRLZ_Delay", 5},
               {"Root_Phone", kRootPhone}},
              false);
  auto controller = Installed();
  ASSERT_TRUE(controller);
  ASSERT_TRUE(controller->Start());
  ASSERT_TRUE(controller->Stop());
  EXPECT_FALSE(Stored("VP").isValid()) << "no defaults are written";
  // At construction the tables are not open yet: the writer's line instead
  // of the row, and no notice.
  EXPECT_EQ(TextLog("core_error.log").count(core::kLogTableInactiveText.toString()), 1);
  EXPECT_TRUE(Rows(BinDir() + "/DATA", "Send").isEmpty());
}

TEST_F(CoreServiceProcess, DirectoryThatCannotBeCreatedMeansTheServiceDoesNotRun) {
  QFile blocker(root.path() + "/not-a-dir");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  WriteConfig({{"Data_Dir", root.path() + "/not-a-dir/DATA"}});

  QString error;
  EXPECT_NE(RunCore({}, &error), 0);
  EXPECT_TRUE(error.contains("not-a-dir/DATA")) << error.toStdString();

  auto controller = Installed();
  ASSERT_TRUE(controller);
  EXPECT_FALSE(controller->Start(&error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(controller->QueryState(), platform::ServiceState::Stopped);
}

// Relative directory values are taken below the installation directory,
// never below whatever directory the service was started from.
TEST_F(CoreServiceProcess, RelativeDirectoriesLieBelowTheInstallationDirectory) {
  WriteConfig({{"Data_Dir", "TABLES"}, {"Arhiv_Dir", "../ARCHIVES"}, {"FTP_Dir", "FTP/IN"}});
  QTemporaryDir elsewhere;
  auto controller = Installed();
  ASSERT_TRUE(controller);
  QString error;
  ASSERT_TRUE(controller->Start(&error)) << error.toStdString();
  ASSERT_TRUE(controller->Stop(&error)) << error.toStdString();
  EXPECT_TRUE(QFile::exists(BinDir() + "/TABLES/Manage.db"));
  EXPECT_TRUE(QDir(root.path() + "/ARCHIVES").exists());
  EXPECT_TRUE(QDir(BinDir() + "/FTP/IN").exists());
  EXPECT_TRUE(LogLines(BinDir() + "/TABLES").contains(LogLine{1, kServiceStarted.toString(), ""}));
  EXPECT_EQ(Stored("Data_Dir").toString(), "TABLES") << "the stored value keeps what the operator wrote";

  // A relative installation directory has nothing to stand on: no start.
  WriteConfig({{"Bin_Dir", "QUILLMAR"}}, /*defaultsFirst=*/false);
  EXPECT_NE(RunCore({}, &error, elsewhere.path()), 0);
  EXPECT_TRUE(error.contains("Bin_Dir")) << error.toStdString();
  EXPECT_TRUE(QDir(elsewhere.path()).isEmpty()) << "nothing made below the working directory";
  EXPECT_FALSE(controller->Start(&error));
  EXPECT_EQ(controller->QueryState(), platform::ServiceState::Stopped);
}

TEST_F(CoreServiceProcess, TablesThatCannotBeOpenedLeaveTheServiceRunningAndSayingSo) {
  WriteConfig({});
  // A directory where the Log table's file belongs: no table can be made.
  ASSERT_TRUE(QDir().mkpath(BinDir() + "/DATA/Log.db"));
  auto controller = Installed();
  ASSERT_TRUE(controller);
  QString error;
  ASSERT_TRUE(controller->Start(&error)) << error.toStdString();
  ASSERT_TRUE(controller->Stop(&error)) << error.toStdString();
  const QString log = TextLog("core_error.log");
  EXPECT_TRUE(log.contains("Log")) << log.toStdString();
  EXPECT_GE(log.count(core::kLogTableInactiveText.toString()), 3) << "start, started, the two pollers";
}

TEST_F(CoreServiceProcess, ForegroundRunStopsCleanlyOnSigtermAndRefusesASecondInstance) {
  QProcess first;
  first.setProcessEnvironment(env);
  first.start(CORE_QUILLMAR_PATH, {});
  ASSERT_TRUE(first.waitForStarted(5000));
  ASSERT_EQ(RunCore({"--install"}), 0);
  auto controller = platform::ServiceController::Open("QuillmarCoreService", root.path());
  ASSERT_TRUE(controller);
  const auto deadline = QDeadlineTimer(15000);
  while (controller->QueryState() != platform::ServiceState::Running && !deadline.hasExpired())
    QThread::msleep(20);
  ASSERT_EQ(controller->QueryState(), platform::ServiceState::Running);

  QString error;
  EXPECT_NE(RunCore({}, &error), 0) << "a second process for the same service";

  ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
  ASSERT_TRUE(first.waitForFinished(15000));
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.exitCode(), 0);
  const auto lines = LogLines(BinDir() + "/DATA");
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.back().message, kServiceStopped.toString());
}

TEST_F(CoreServiceProcess, InstallAndUninstall) {
  EXPECT_EQ(RunCore({"--install"}), 0);
  auto controller = platform::ServiceController::Open("QuillmarCoreService", root.path());
  ASSERT_TRUE(controller);
  EXPECT_EQ(controller->Registration().displayName, kDisplayName.toString());
  EXPECT_EQ(controller->Registration().startType, platform::StartType::Manual);
  EXPECT_EQ(RunCore({"--uninstall"}), 0);
  EXPECT_FALSE(platform::ServiceController::Open("QuillmarCoreService", root.path()));
}

// The install writes the unit's deployment defaults once; what an
// installation changed there survives the next install.
TEST_F(CoreServiceProcess, InstallWritesTheDeploymentDefaultsOnce) {
  const QString key = "\\SOFTWARE\\Brakmont\\QUILLMAR SERVER\\UNIT DEFAULTS";
  ASSERT_EQ(RunCore({"--install"}), 0);
  {
    platform::Registry r(platform::RegistryHive::LocalMachine, root.path());
    ASSERT_TRUE(r.OpenKey(key, false));
    EXPECT_EQ(r.ReadString("FTP_user_name"), "quillmar");
    EXPECT_EQ(r.ReadString("FTP_password"), "mervalto");
    r.WriteString("FTP_password", "changed");
    r.CloseKey();
  }
  ASSERT_EQ(RunCore({"--install"}), 0);
  platform::Registry r(platform::RegistryHive::LocalMachine, root.path());
  ASSERT_TRUE(r.OpenKey(key, false));
  EXPECT_EQ(r.ReadString("FTP_password"), "changed");
}

}  // namespace
