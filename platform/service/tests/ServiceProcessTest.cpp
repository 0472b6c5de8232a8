// The controller against real service processes (service-demo), each test
// with a machine root of its own.

#include "ServiceProcessFixture.h"

#include <QDir>

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using namespace platform::service_test;

namespace {

// ---------------------------------------------------------------- controls

class ServiceControlCycle : public ServiceProcess, public ::testing::WithParamInterface<const char*> {};

TEST_P(ServiceControlCycle, StartPauseContinueStop) {
  ServiceController controller = Install(QStringLiteral("Demo"), QString::fromLatin1(GetParam()), 1000);
  QString error;
  EXPECT_EQ(controller.QueryState(), ServiceState::Stopped);
  ASSERT_TRUE(controller.Start(&error)) << error.toStdString();
  EXPECT_EQ(controller.QueryState(), ServiceState::Running);
  const qint64 pid = controller.ProcessId();
  EXPECT_FALSE(ProcessGone(pid));

  EXPECT_FALSE(controller.Start(&error));
  EXPECT_TRUE(error.contains(QLatin1String("already running"))) << error.toStdString();

  ASSERT_TRUE(controller.Pause(&error)) << error.toStdString();
  EXPECT_EQ(controller.QueryState(), ServiceState::Paused);
  EXPECT_FALSE(controller.Pause(&error)) << "pausing a paused service";
  EXPECT_TRUE(error.contains(QLatin1String("not valid"))) << error.toStdString();
  ASSERT_TRUE(controller.Continue(&error)) << error.toStdString();
  EXPECT_EQ(controller.QueryState(), ServiceState::Running);
  EXPECT_FALSE(controller.Continue(&error)) << "continuing a running service";

  ASSERT_TRUE(controller.Stop(&error)) << error.toStdString();
  EXPECT_EQ(controller.QueryState(), ServiceState::Stopped);
  EXPECT_FALSE(controller.DiedUnexpectedly());
  EXPECT_TRUE(Eventually([&] { return ProcessGone(pid); })) << "the process ends after a stop";
  EXPECT_FALSE(QFile::exists(ControlSocketPath(root(), QStringLiteral("Demo"))));

  for (auto control : {&ServiceController::Stop, &ServiceController::Pause, &ServiceController::Continue}) {
    EXPECT_FALSE((controller.*control)(&error));
    EXPECT_TRUE(error.contains(QLatin1String("has not been started"))) << error.toStdString();
  }
  // And it starts again.
  ASSERT_TRUE(controller.Start(&error)) << error.toStdString();
  ASSERT_TRUE(controller.Stop(&error)) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Service, ServiceControlCycle, ::testing::Values("", "--execute"),
                         [](const auto& info) { return std::string(info.param[0] ? "BoundExecute" : "DefaultLoop"); });

TEST_F(ServiceProcess, ForegroundRunStopsWithExitStatusZero) {
  enum class How { StopControl, Sigterm, Sigint };
  for (How how : {How::StopControl, How::Sigterm, How::Sigint}) {
    SCOPED_TRACE(int(how));
    ServiceController controller = Install(QStringLiteral("Fg"));
    QProcess* process = RunForeground(QStringLiteral("Fg"));
    ASSERT_TRUE(Eventually([&] { return controller.QueryState() == ServiceState::Running; }));
    QString error;
    switch (how) {
      case How::StopControl: ASSERT_TRUE(controller.Stop(&error)) << error.toStdString(); break;
      case How::Sigterm: ::kill(pid_t(process->processId()), SIGTERM); break;
      case How::Sigint: ::kill(pid_t(process->processId()), SIGINT); break;
    }
    ASSERT_TRUE(Finished(process));
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process->exitCode(), 0);
    const QByteArray out = process->readAllStandardOutput();
    EXPECT_TRUE(out.contains("Fg: stopping")) << out.toStdString();
    EXPECT_EQ(controller.QueryState(), ServiceState::Stopped);
    EXPECT_FALSE(controller.DiedUnexpectedly());
  }
}

TEST_F(ServiceProcess, InterrogateShowsThePendingStateOfASlowEvent) {
  ServiceController controller = Install(QStringLiteral("Slow"));
  QProcess* process = RunForeground(QStringLiteral("Slow"), {QStringLiteral("--start-delay"), QStringLiteral("1500"),
                                                            QStringLiteral("--control-delay"), QStringLiteral("1000")});
  // Asks and checks that the answer came from the socket at once, though
  // the service thread is busy.
  auto quickState = [&] {
    QElapsedTimer clock;
    clock.start();
    const std::optional<ControlAnswer> answer = controller.Send(Control::Interrogate);
    EXPECT_LT(clock.elapsed(), 500);
    return answer && answer->ok ? answer->state : ServiceState::Stopped;
  };
  ASSERT_TRUE(Eventually([&] { return controller.Send(Control::Interrogate).has_value(); }, 5000));
  EXPECT_EQ(quickState(), ServiceState::StartPending);
  ASSERT_TRUE(Eventually([&] { return controller.QueryState() == ServiceState::Running; }));

  struct Step {
    Control control;
    ServiceState pending;
    ServiceState settled;
  };
  const Step steps[] = {{Control::Pause, ServiceState::PausePending, ServiceState::Paused},
                        {Control::Continue, ServiceState::ContinuePending, ServiceState::Running},
                        {Control::Stop, ServiceState::StopPending, ServiceState::Stopped}};
  for (const Step& step : steps) {
    SCOPED_TRACE(ServiceStateName(step.pending).toStdString());
    const std::optional<ControlAnswer> accepted = controller.Send(step.control);
    ASSERT_TRUE(accepted && accepted->ok);
    EXPECT_EQ(accepted->state, step.pending);
    EXPECT_EQ(quickState(), step.pending);
    const std::optional<ControlAnswer> refused = controller.Send(Control::Pause);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->ok) << "no second control while one is pending";
    EXPECT_TRUE(Eventually([&] { return controller.QueryState() == step.settled; }));
  }
  ASSERT_TRUE(Finished(process));
  EXPECT_EQ(process->exitCode(), 0);
}

// ---------------------------------------------------------------- failures

TEST_F(ServiceProcess, NeverRunningFailsWithinItsBound) {
  ServiceController controller = Install(QStringLiteral("Hang"), QStringLiteral("--never-running --wait-hint 300"), 300);
  ControllerTimeouts timeouts = controller.Timeouts();
  timeouts.marginMs = 1000;
  controller.SetTimeouts(timeouts);
  QString error;
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(controller.Start(&error));
  const qint64 took = clock.elapsed();
  EXPECT_GE(took, 1300) << "wait hint + margin";
  EXPECT_LT(took, 1300 + 2000);
  EXPECT_TRUE(error.contains(QLatin1String("did not reach the running state"))) << error.toStdString();
  EXPECT_TRUE(error.contains(QLatin1String("start-pending"))) << error.toStdString();
  EXPECT_EQ(controller.QueryState(), ServiceState::StartPending);

  // It is left running; a stop signal makes its Start give up.
  const qint64 pid = controller.ProcessId();
  ASSERT_GT(pid, 0);
  ::kill(pid_t(pid), SIGTERM);
  EXPECT_TRUE(Eventually([&] { return controller.QueryState() == ServiceState::Stopped; }));
  EXPECT_FALSE(controller.DiedUnexpectedly());
}

TEST_F(ServiceProcess, CrashOnStartIsAFailureWithAReason) {
  ServiceController controller = Install(QStringLiteral("Crash"), QStringLiteral("--crash-on-start"));
  QString error;
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(controller.Start(&error));
  EXPECT_LT(clock.elapsed(), 5000) << "a crash is seen without waiting for the bound";
  EXPECT_TRUE(error.contains(QLatin1String("ended before it reached the running state"))) << error.toStdString();
  EXPECT_EQ(controller.QueryState(), ServiceState::Stopped);
  EXPECT_TRUE(controller.DiedUnexpectedly());
}

TEST_F(ServiceProcess, CrashAfterRunningIsReportedAsDied) {
  ServiceController controller = Install(QStringLiteral("Dies"), QStringLiteral("--crash-after-start"));
  QString error;
  ASSERT_TRUE(controller.Start(&error)) << error.toStdString();
  ASSERT_TRUE(Eventually([&] { return controller.QueryState() == ServiceState::Stopped; }));
  EXPECT_TRUE(controller.DiedUnexpectedly());
  EXPECT_FALSE(controller.Stop(&error));
  EXPECT_TRUE(error.contains(QLatin1String("has not been started"))) << error.toStdString();

  // The next start takes over the stale files.
  ServiceController healthy = Install(QStringLiteral("Dies"));
  ASSERT_TRUE(healthy.Start(&error)) << error.toStdString();
  EXPECT_FALSE(healthy.DiedUnexpectedly());
  ASSERT_TRUE(healthy.Stop(&error)) << error.toStdString();
  EXPECT_FALSE(healthy.DiedUnexpectedly());
}

TEST_F(ServiceProcess, ProgramsThatCannotStartAreRefused) {
  struct Case {
    const char* name;
    QString commandLine;
    StartType startType;
    const char* errorHas;
  };
  const Case cases[] = {
      {"Off", QStringLiteral("\"%1\" --name Off").arg(kDemo), StartType::Disabled, "disabled"},
      {"Missing", QStringLiteral("/nonexistent/service-demo"), StartType::Manual, "could not be run"},
      // Exits at once without ever taking its run file.
      {"Quits", QStringLiteral("/bin/true"), StartType::Automatic, "exited before it reached the running state"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceRegistration registration;
    registration.name = QString::fromLatin1(c.name);
    registration.commandLine = c.commandLine;
    registration.startType = c.startType;
    QString error;
    ASSERT_TRUE(InstallService(registration, root(), &error));
    ServiceController controller = Open(registration.name);
    EXPECT_FALSE(controller.Start(&error));
    EXPECT_TRUE(error.contains(QLatin1String(c.errorHas))) << error.toStdString();
    EXPECT_EQ(controller.QueryState(), ServiceState::Stopped);
  }
}

// ---------------------------------------------------------------- ownership

TEST_F(ServiceProcess, SecondInstanceIsRefusedWhileTheFirstRuns) {
  ServiceController controller = Install(QStringLiteral("Once"));
  QProcess* first = RunForeground(QStringLiteral("Once"));
  ASSERT_TRUE(Eventually([&] { return controller.QueryState() == ServiceState::Running; }));
  const qint64 firstPid = controller.ProcessId();

  QProcess* second = RunForeground(QStringLiteral("Once"));
  ASSERT_TRUE(Finished(second));
  EXPECT_EQ(second->exitCode(), 1);
  EXPECT_FALSE(second->readAllStandardOutput().contains("starting")) << "its Start event must not run";

  EXPECT_EQ(controller.QueryState(), ServiceState::Running);
  EXPECT_EQ(controller.ProcessId(), firstPid);
  QString error;
  ASSERT_TRUE(controller.Stop(&error)) << error.toStdString();
  ASSERT_TRUE(Finished(first));
  EXPECT_EQ(first->exitCode(), 0);
}

TEST_F(ServiceProcess, StaleSocketAndRunFileOfACrashAreReplaced) {
  ServiceController controller = Install(QStringLiteral("Stale"));
  // A socket file nobody listens on, and a run file nobody holds.
  const QByteArray socketPath = QFile::encodeName(ControlSocketPath(root(), QStringLiteral("Stale")));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  QFile run(RunStatePath(root(), QStringLiteral("Stale")));
  ASSERT_TRUE(run.open(QIODevice::WriteOnly));
  run.write("999999 running\n");
  run.close();

  EXPECT_EQ(controller.QueryState(), ServiceState::Stopped);
  EXPECT_TRUE(controller.DiedUnexpectedly());
  QString error;
  ASSERT_TRUE(controller.Start(&error)) << error.toStdString();
  EXPECT_EQ(controller.QueryState(), ServiceState::Running);
  EXPECT_NE(controller.ProcessId(), 999999);
  ASSERT_TRUE(controller.Stop(&error)) << error.toStdString();
}

// A client of another uid, run in a forked child that drops to `nobody`; the
// socket's mode is opened up so that only the peer check can refuse it.
TEST_F(ServiceProcess, PeerOtherThanOwnerOrRootIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client under another uid";
  constexpr uid_t kNobody = 65534;
  struct Case {
    const char* name;
    bool servicesOwnedByNobody;
    const char* answerStarts;
  };
  const Case cases[] = {{"RootsRoot", false, "ERROR Access is denied."}, {"NobodysRoot", true, "OK running"}};
  ASSERT_EQ(::chmod(QFile::encodeName(root()).constData(), 0755), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir caseRoot(root() + "/XXXXXX");
    ASSERT_EQ(::chmod(QFile::encodeName(caseRoot.path()).constData(), 0755), 0);
    const QString servicesDir = ServicesDir(caseRoot.path());
    ASSERT_TRUE(QDir().mkpath(servicesDir));
    if (c.servicesOwnedByNobody) {
      ASSERT_EQ(::chown(QFile::encodeName(servicesDir).constData(), kNobody, kNobody), 0);
    }

    auto process = std::make_unique<QProcess>();
    process->start(kDemo, {QStringLiteral("--name"), QString::fromLatin1(c.name), QStringLiteral("--root"),
                           caseRoot.path()});
    ASSERT_TRUE(process->waitForStarted(5000));
    const QByteArray socketPath = QFile::encodeName(ControlSocketPath(caseRoot.path(), QString::fromLatin1(c.name)));
    ASSERT_TRUE(Eventually([&] {
      const RunStateProbe probe = ProbeRunState(RunStatePath(caseRoot.path(), QString::fromLatin1(c.name)));
      return probe.state == ServiceState::Running && QFile::exists(QString::fromLocal8Bit(socketPath));
    }));
    ASSERT_EQ(::chmod(socketPath.constData(), 0666), 0);

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeFds[0]);
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path - 1);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
      // A refusal may come, and the connection close, before we have
      // written: the answer is still there to read.
      (void)::send(fd, "INTERROGATE\n", 12, MSG_NOSIGNAL);
      char buffer[256];
      ssize_t total = 0;
      pollfd wait{fd, POLLIN, 0};
      while (total < ssize_t(sizeof buffer) && ::poll(&wait, 1, 5000) > 0) {
        const ssize_t n = ::read(fd, buffer + total, sizeof buffer - size_t(total));
        if (n <= 0) break;
        total += n;
        if (std::memchr(buffer, '\n', size_t(total))) break;
      }
      (void)!::write(pipeFds[1], buffer, size_t(total));
      ::_exit(0);
    }
    ::close(pipeFds[1]);
    QByteArray answer;
    pollfd wait{pipeFds[0], POLLIN, 0};
    char buffer[256];
    while (::poll(&wait, 1, 8000) > 0) {
      const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      answer.append(buffer, n);
    }
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    EXPECT_TRUE(answer.startsWith(c.answerStarts)) << answer.toStdString();

    ::kill(pid_t(process->processId()), SIGTERM);
    ASSERT_TRUE(Finished(process.get()));
    EXPECT_EQ(process->exitCode(), 0);
  }
}

}  // namespace
