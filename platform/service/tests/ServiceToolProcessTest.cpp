// quillmar-sc as a process against service-demo processes, each test with a
// machine root of its own.

#include "ServiceProcessFixture.h"

#include <QDir>
#include <QTemporaryDir>

#include <csignal>

using namespace platform;
using namespace platform::service_test;

namespace {

const QString kTool = QStringLiteral(SERVICE_TOOL_PATH);

struct ToolRun {
  int exitCode = -1;
  QString out;
  QString err;
};

class ServiceTool : public ServiceProcess {
 protected:
  // The tool with `args`; QUILLMAR_ROOT is `environmentRoot` (by default the
  // test's root), so that nothing reaches the user's own root.
  ToolRun Run(const QStringList& args, const QString& environmentRoot = {}) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLMAR_ROOT"), environmentRoot.isEmpty() ? root() : environmentRoot);
    process.setProcessEnvironment(environment);
    process.start(kTool, args);
    ToolRun run;
    if (!process.waitForStarted(5000) || !process.waitForFinished(30000)) {
      process.kill();
      process.waitForFinished(5000);
      ADD_FAILURE() << "quillmar-sc did not run to its end: " << args.join(' ').toStdString();
      return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
  }

  ToolRun Control(const char* verb, const QString& name) {
    return Run({QStringLiteral("--root"), root(), QString::fromLatin1(verb), name});
  }
};

std::string Show(const ToolRun& run) {
  return QStringLiteral("exit %1\nstdout:\n%2stderr:\n%3").arg(run.exitCode).arg(run.out, run.err).toStdString();
}

TEST_F(ServiceTool, ControlsAServiceThroughItsLife) {
  ServiceController controller = Install(QStringLiteral("Demo"), {}, 1000);
  struct Step {
    const char* verb;
    int exitCode;
    const char* outHas;
    const char* errHas;  // "" when stderr stays empty
  };
  const Step steps[] = {
      {"query", 0, "STATE: 1 STOPPED\nPID: 0\n", ""},
      {"start", 0, "STATE: 4 RUNNING\n", ""},
      {"start", 1, "STATE: 4 RUNNING\n", "start Demo FAILED: An instance of the service Demo is already running"},
      {"query", 0, "STATE: 4 RUNNING\n", ""},
      {"pause", 0, "STATE: 7 PAUSED\n", ""},
      {"pause", 1, "STATE: 7 PAUSED\n", "pause Demo FAILED: "},
      {"continue", 0, "STATE: 4 RUNNING\n", ""},
      {"continue", 1, "STATE: 4 RUNNING\n", "continue Demo FAILED: "},
      {"stop", 0, "STATE: 1 STOPPED\nPID: 0\n", ""},
      {"stop", 1, "STATE: 1 STOPPED\n", "stop Demo FAILED: The service Demo has not been started."},
      {"pause", 1, "STATE: 1 STOPPED\n", "has not been started"},
  };
  qint64 runningPid = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.verb);
    const ToolRun run = Control(step.verb, QStringLiteral("Demo"));
    EXPECT_EQ(run.exitCode, step.exitCode) << Show(run);
    EXPECT_TRUE(run.out.startsWith(QLatin1String("SERVICE_NAME: Demo\n"))) << Show(run);
    EXPECT_TRUE(run.out.contains(QLatin1String(step.outHas))) << Show(run);
    EXPECT_FALSE(run.out.contains(QLatin1String("DIED"))) << Show(run);
    if (*step.errHas)
      EXPECT_TRUE(run.err.contains(QLatin1String(step.errHas))) << Show(run);
    else
      EXPECT_TRUE(run.err.isEmpty()) << Show(run);
    // The pid shown is the live service's, the same throughout its run.
    const qint64 pid = controller.ProcessId();
    if (controller.QueryState() != ServiceState::Stopped) {
      ASSERT_FALSE(ProcessGone(pid));
      EXPECT_TRUE(run.out.contains(QStringLiteral("PID: %1\n").arg(pid))) << Show(run);
      if (runningPid == 0) runningPid = pid;
      EXPECT_EQ(pid, runningPid);
    }
  }
  ASSERT_GT(runningPid, 0);
  EXPECT_TRUE(Eventually([&] { return ProcessGone(runningPid); })) << "the stop ended the process";
  EXPECT_FALSE(controller.DiedUnexpectedly());
}

TEST_F(ServiceTool, QueryAfterAKillSaysTheServiceDied) {
  ServiceController controller = Install(QStringLiteral("Victim"));
  ASSERT_EQ(Control("start", QStringLiteral("Victim")).exitCode, 0);
  const qint64 pid = controller.ProcessId();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
  ASSERT_TRUE(Eventually([&] { return ProcessGone(pid); }));

  const ToolRun query = Control("query", QStringLiteral("Victim"));
  EXPECT_EQ(query.exitCode, 0) << Show(query);
  EXPECT_TRUE(query.out.contains(QLatin1String("STATE: 1 STOPPED\nPID: 0\n"))) << Show(query);
  EXPECT_TRUE(query.out.contains(
      QStringLiteral("DIED: The service Victim ended without a clean stop (process %1).").arg(pid)))
      << Show(query);

  // A stop has nothing to stop; a start takes over and the death is forgotten.
  const ToolRun stop = Control("stop", QStringLiteral("Victim"));
  EXPECT_EQ(stop.exitCode, 1) << Show(stop);
  EXPECT_TRUE(stop.err.contains(QLatin1String("has not been started"))) << Show(stop);
  const ToolRun start = Control("start", QStringLiteral("Victim"));
  EXPECT_EQ(start.exitCode, 0) << Show(start);
  EXPECT_TRUE(start.out.contains(QLatin1String("STATE: 4 RUNNING\n"))) << Show(start);
  EXPECT_FALSE(start.out.contains(QLatin1String("DIED"))) << Show(start);
  EXPECT_EQ(Control("stop", QStringLiteral("Victim")).exitCode, 0);
}

TEST_F(ServiceTool, ServicesThatCannotBeControlledHaveTheirOwnCodes) {
  // A registration file that is there but does not parse.
  QFile broken(RegistrationPath(root(), QStringLiteral("Broken")));
  ASSERT_TRUE(QDir().mkpath(ServicesDir(root())));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("this is no registration\n");
  broken.close();

  struct Case {
    const char* verb;
    const char* name;
    int exitCode;
    const char* errHas;
  };
  const Case cases[] = {
      {"query", "Nobody", 5, "The specified service Nobody does not exist as an installed service."},
      {"start", "Nobody", 5, "does not exist as an installed service"},
      {"stop", "Nobody", 5, "does not exist as an installed service"},
      {"pause", "Nobody", 5, "does not exist as an installed service"},
      {"continue", "Nobody", 5, "does not exist as an installed service"},
      {"query", "Broken", 1, "Broken.service"},
      {"start", "Broken", 1, "Broken.service"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.verb) + " " + c.name);
    const ToolRun run = Control(c.verb, QString::fromLatin1(c.name));
    EXPECT_EQ(run.exitCode, c.exitCode) << Show(run);
    EXPECT_TRUE(run.err.contains(QLatin1String(c.errHas))) << Show(run);
    EXPECT_TRUE(run.out.isEmpty()) << Show(run);
  }
}

TEST_F(ServiceTool, RootIsTheEnvironmentsUnlessGiven) {
  Install(QStringLiteral("Here"));
  QTemporaryDir elsewhere;
  ASSERT_TRUE(elsewhere.isValid());
  struct Case {
    const char* what;
    QStringList args;
    QString environmentRoot;
    int exitCode;
  };
  const Case cases[] = {
      {"from QUILLMAR_ROOT", {QStringLiteral("query"), QStringLiteral("Here")}, root(), 0},
      {"QUILLMAR_ROOT without it", {QStringLiteral("query"), QStringLiteral("Here")}, elsewhere.path(), 5},
      {"--root over QUILLMAR_ROOT",
       {QStringLiteral("--root"), root(), QStringLiteral("query"), QStringLiteral("Here")},
       elsewhere.path(),
       0},
      {"--root without it",
       {QStringLiteral("--root"), elsewhere.path(), QStringLiteral("query"), QStringLiteral("Here")},
       root(),
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun run = Run(c.args, c.environmentRoot);
    EXPECT_EQ(run.exitCode, c.exitCode) << Show(run);
  }
}

TEST_F(ServiceTool, BadUsageIsExitTwoWithTheHelp) {
  struct Case {
    const char* what;
    QStringList args;
    const char* errHas;
  };
  const Case cases[] = {
      {"nothing", {}, "give a verb and a service name"},
      {"no name", {QStringLiteral("start")}, "give a verb and a service name"},
      {"extra word", {QStringLiteral("stop"), QStringLiteral("A"), QStringLiteral("B")}, "give a verb"},
      {"unknown verb", {QStringLiteral("restart"), QStringLiteral("A")}, "unknown verb \"restart\""},
      {"verb in capitals", {QStringLiteral("START"), QStringLiteral("A")}, "unknown verb"},
      {"unknown option", {QStringLiteral("--force"), QStringLiteral("stop"), QStringLiteral("A")}, "force"},
      {"--root without a value", {QStringLiteral("query"), QStringLiteral("A"), QStringLiteral("--root")}, "root"},
      {"name with a path", {QStringLiteral("query"), QStringLiteral("a/b")}, "holds '/'"},
      {"hidden name", {QStringLiteral("query"), QStringLiteral(".A")}, "may not start with '.'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.exitCode, 2) << Show(run);
    EXPECT_TRUE(run.err.contains(QLatin1String(c.errHas))) << Show(run);
    EXPECT_TRUE(run.err.contains(QLatin1String("5  no such service is installed"))) << Show(run);
    EXPECT_TRUE(run.out.isEmpty()) << Show(run);
  }
}

TEST_F(ServiceTool, HelpNamesTheVerbsAndEveryExitStatus) {
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    const ToolRun run = Run({QString::fromLatin1(option)});
    EXPECT_EQ(run.exitCode, 0) << Show(run);
    for (const char* text : {"start, stop, pause, continue or query", "--root", "0  done",
                             "1  the control failed", "2  bad usage", "5  no such service is installed"})
      EXPECT_TRUE(run.out.contains(QLatin1String(text))) << text << "\n" << Show(run);
    EXPECT_TRUE(run.err.isEmpty()) << Show(run);
  }
}

}  // namespace
