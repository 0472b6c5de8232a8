#pragma once

// The fixture of the tests that run service-demo as real processes: each test
// with a machine root of its own, and whatever a failed test left running
// killed at its end. The target defines SERVICE_DEMO_PATH.

#include "platform/service/Registration.h"
#include "platform/service/RunState.h"
#include "platform/service/ServiceController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <thread>
#include <vector>

namespace platform::service_test {

inline const QString kDemo = QStringLiteral(SERVICE_DEMO_PATH);

inline bool ProcessGone(qint64 pid) {
  if (pid <= 0) return true;
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray line = stat.readAll();
  const qsizetype close = line.lastIndexOf(')');
  return close > 0 && close + 2 < line.size() && (line[close + 2] == 'Z' || line[close + 2] == 'X');
}

// waitForFinished is false for a process whose end Qt has already seen
// (while waiting for another QProcess, say); both mean it has ended.
inline bool Finished(QProcess* process, int boundMs = 10000) {
  return process->state() == QProcess::NotRunning || process->waitForFinished(boundMs);
}

template <typename Condition>
bool Eventually(Condition condition, int boundMs = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > boundMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class ServiceProcess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char arg0[] = "test";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }

  void SetUp() override { ASSERT_TRUE(root_.isValid()); }

  void TearDown() override {
    // Whatever a failed test left running.
    for (const QString& name : names_) {
      const RunStateProbe probe = ProbeRunState(RunStatePath(root(), name));
      if (probe.held && probe.pid > 0) ::kill(pid_t(probe.pid), SIGKILL);
    }
    for (auto& process : foreground_) {
      process->kill();
      process->waitForFinished(5000);
    }
  }

  QString root() const { return root_.path(); }

  // Registers service-demo as `name`; the root reaches it through the
  // environment the controller gives it, not through its command line.
  ServiceController Install(const QString& name, const QString& options = {}, int waitHintMs = 0,
                            StartType startType = StartType::Manual) {
    ServiceRegistration registration;
    registration.name = name;
    registration.displayName = QStringLiteral("Demo %1").arg(name);
    registration.commandLine = QStringLiteral("\"%1\" --name %2 %3").arg(kDemo, name, options);
    registration.startType = startType;
    registration.waitHintMs = waitHintMs;
    QString error;
    EXPECT_TRUE(InstallService(registration, root(), &error)) << error.toStdString();
    names_ << name;
    return Open(name);
  }

  ServiceController Open(const QString& name) {
    std::optional<ServiceController> controller = ServiceController::Open(name, root());
    EXPECT_TRUE(controller) << name.toStdString();
    ControllerTimeouts timeouts;
    timeouts.marginMs = 8000;
    timeouts.pollMs = 20;
    timeouts.launcherGraceMs = 500;
    controller->SetTimeouts(timeouts);
    return *controller;
  }

  // service-demo run as from a terminal, with --root.
  QProcess* RunForeground(const QString& name, const QStringList& options = {}) {
    auto process = std::make_unique<QProcess>();
    process->setProgram(kDemo);
    process->setArguments(QStringList{QStringLiteral("--name"), name, QStringLiteral("--root"), root()} + options);
    process->start();
    EXPECT_TRUE(process->waitForStarted(5000));
    foreground_.push_back(std::move(process));
    if (!names_.contains(name)) names_ << name;
    return foreground_.back().get();
  }

  QTemporaryDir root_;
  QStringList names_;
  std::vector<std::unique_ptr<QProcess>> foreground_;
};

}  // namespace platform::service_test
