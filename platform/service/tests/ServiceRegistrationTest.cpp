// Installing and removing registrations, and the run file that tells a live
// service from a dead one.

#include "platform/service/Registration.h"
#include "platform/service/RunState.h"
#include "platform/service/ServiceController.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

ServiceRegistration Demo(const QString& name) {
  ServiceRegistration registration;
  registration.name = name;
  registration.displayName = QStringLiteral("Demo");
  registration.commandLine = QStringLiteral("/bin/true");
  return registration;
}

void Touch(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

}  // namespace

TEST(ServiceInstall, InstallThenOpenAndUninstall) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  EXPECT_FALSE(ServiceController::Open(QStringLiteral("Demo"), root.path())) << "nothing installed yet";

  QString error;
  ServiceRegistration registration = Demo(QStringLiteral("Demo"));
  registration.startType = StartType::Automatic;
  ASSERT_TRUE(InstallService(registration, root.path(), &error)) << error.toStdString();
  EXPECT_TRUE(QFile::exists(root.path() + "/services/Demo.service"));

  std::optional<ServiceController> controller = ServiceController::Open(QStringLiteral("Demo"), root.path());
  ASSERT_TRUE(controller);
  EXPECT_EQ(controller->Registration().commandLine, QStringLiteral("/bin/true"));
  EXPECT_EQ(controller->Registration().startType, StartType::Automatic);
  EXPECT_EQ(controller->QueryState(), ServiceState::Stopped);
  EXPECT_FALSE(controller->DiedUnexpectedly());
  EXPECT_FALSE(ServiceController::Open(QStringLiteral("Other"), root.path()));

  // A second install replaces the first.
  registration.commandLine = QStringLiteral("/bin/false");
  ASSERT_TRUE(InstallService(registration, root.path(), &error));
  EXPECT_EQ(ReadRegistration(QStringLiteral("Demo"), root.path())->commandLine, QStringLiteral("/bin/false"));

  ASSERT_TRUE(UninstallService(QStringLiteral("Demo"), root.path(), &error)) << error.toStdString();
  EXPECT_FALSE(ServiceController::Open(QStringLiteral("Demo"), root.path()));
  EXPECT_FALSE(UninstallService(QStringLiteral("Demo"), root.path(), &error));
  EXPECT_TRUE(error.contains(QLatin1String("does not exist"))) << error.toStdString();
}

TEST(ServiceInstall, RefusesWhatCannotBeRegistered) {
  QTemporaryDir root;
  struct Case {
    const char* name;
    const char* commandLine;
  };
  const Case cases[] = {{"a/b", "/bin/true"}, {"", "/bin/true"}, {"Ok", ""}, {"Ok", "/bin/true\nStartType=auto"}};
  for (const Case& c : cases) {
    ServiceRegistration registration = Demo(QString::fromLatin1(c.name));
    registration.commandLine = QString::fromLatin1(c.commandLine);
    QString error;
    EXPECT_FALSE(InstallService(registration, root.path(), &error)) << c.name << " / " << c.commandLine;
    EXPECT_FALSE(error.isEmpty());
  }
}

TEST(ServiceInstall, OpenReportsAnUnreadableRegistration) {
  QTemporaryDir root;
  ASSERT_TRUE(QDir().mkpath(root.path() + "/services"));
  QFile file(root.path() + "/services/Broken.service");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("StartType=manual\n");
  file.close();
  QString error;
  EXPECT_FALSE(ServiceController::Open(QStringLiteral("Broken"), root.path(), &error));
  EXPECT_TRUE(error.contains(QLatin1String("no command line"))) << error.toStdString();
}

TEST(ServiceInstall, UninstallRefusesARunningServiceAndCleansUpAfterADeadOne) {
  QTemporaryDir root;
  QString error;
  ASSERT_TRUE(InstallService(Demo(QStringLiteral("Demo")), root.path(), &error));
  {
    RunStateFile running;
    ASSERT_EQ(running.Acquire(RunStatePath(root.path(), QStringLiteral("Demo")), ServiceState::Running, &error),
              RunStateFile::Result::Acquired);
    EXPECT_FALSE(UninstallService(QStringLiteral("Demo"), root.path(), &error));
    EXPECT_TRUE(error.contains(QLatin1String("stop it"))) << error.toStdString();
    EXPECT_TRUE(QFile::exists(RegistrationPath(root.path(), QStringLiteral("Demo"))));
  }
  // What a crashed process leaves: an unheld run file and a socket file.
  Touch(RunStatePath(root.path(), QStringLiteral("Demo")));
  Touch(ControlSocketPath(root.path(), QStringLiteral("Demo")));
  ASSERT_TRUE(UninstallService(QStringLiteral("Demo"), root.path(), &error)) << error.toStdString();
  EXPECT_FALSE(QFile::exists(RunStatePath(root.path(), QStringLiteral("Demo"))));
  EXPECT_FALSE(QFile::exists(ControlSocketPath(root.path(), QStringLiteral("Demo"))));
}

TEST(ServiceRunState, CleanReleaseLeavesNothingAndADeadHolderIsRecognised) {
  QTemporaryDir root;
  const QString path = root.path() + "/Demo.run";
  EXPECT_FALSE(ProbeRunState(path).exists);

  QString error;
  {
    RunStateFile file;
    ASSERT_EQ(file.Acquire(path, ServiceState::StartPending, &error), RunStateFile::Result::Acquired);
    RunStateProbe probe = ProbeRunState(path);
    EXPECT_TRUE(probe.held);
    EXPECT_EQ(probe.pid, ::getpid());
    EXPECT_EQ(probe.state, ServiceState::StartPending);
    file.Write(ServiceState::Running);
    EXPECT_EQ(ProbeRunState(path).state, ServiceState::Running);
    // Taking it twice in one process is refused too.
    RunStateFile second;
    EXPECT_EQ(second.Acquire(path, ServiceState::StartPending, &error), RunStateFile::Result::HeldByOther);
  }
  EXPECT_FALSE(ProbeRunState(path).exists) << "a clean release deletes the file";

  // Another process takes the file and ends without releasing it.
  int toParent[2], toChild[2];
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toChild), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RunStateFile file;
    QString childError;
    const bool taken = file.Acquire(path, ServiceState::Running, &childError) == RunStateFile::Result::Acquired;
    char byte = taken ? 'y' : 'n';
    (void)!::write(toParent[1], &byte, 1);
    (void)!::read(toChild[0], &byte, 1);  // hold until the parent has looked
    ::_exit(0);                           // no destructor: the file stays behind
  }
  char byte = 0;
  ASSERT_EQ(::read(toParent[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  RunStateProbe alive = ProbeRunState(path);
  EXPECT_TRUE(alive.held) << "a lock held by another process is seen";
  EXPECT_EQ(alive.pid, child);
  RunStateFile meanwhile;
  EXPECT_EQ(meanwhile.Acquire(path, ServiceState::StartPending, &error), RunStateFile::Result::HeldByOther);
  (void)!::write(toChild[1], "x", 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);

  RunStateProbe dead = ProbeRunState(path);
  EXPECT_TRUE(dead.exists);
  EXPECT_FALSE(dead.held);
  EXPECT_EQ(dead.pid, child);
  // The next process takes over the stale file.
  RunStateFile next;
  ASSERT_EQ(next.Acquire(path, ServiceState::StartPending, &error), RunStateFile::Result::Acquired);
  EXPECT_EQ(ProbeRunState(path).pid, ::getpid());
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
}
