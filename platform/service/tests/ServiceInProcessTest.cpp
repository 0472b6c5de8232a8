// Service::Run inside the test process: which thread the events run on, how
// the service thread ends, and what a stop signal does. A controller thread
// plays the other side where controls are needed.

#include "platform/service/BlockingCall.h"
#include "platform/service/Registration.h"
#include "platform/service/Service.h"
#include "platform/service/ServiceController.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

using namespace platform;

namespace {

class ServiceInProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    ServiceRegistration registration;
    registration.name = kName;
    registration.commandLine = QStringLiteral("/bin/false");  // never started by these tests
    QString error;
    ASSERT_TRUE(InstallService(registration, root_.path(), &error)) << error.toStdString();
  }

  // Runs the service's loop with a watchdog: no test hangs on a broken Run().
  int RunBounded(Service& service, int boundMs = 15000) {
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      ADD_FAILURE() << "Run() did not return within " << boundMs << " ms";
      if (service.Thread()) service.Thread()->Terminate();
    });
    watchdog.start(boundMs);
    return service.Run();
  }

  ServiceController Controller() {
    std::optional<ServiceController> controller = ServiceController::Open(kName, root_.path());
    EXPECT_TRUE(controller);
    ControllerTimeouts timeouts;
    timeouts.marginMs = 5000;
    timeouts.pollMs = 10;
    controller->SetTimeouts(timeouts);
    return *controller;
  }

  const QString kName = QStringLiteral("InProcess");
  int argc_ = 1;
  char arg0_[8] = "test";
  char* argv_[2] = {arg0_, nullptr};
  QCoreApplication app_{argc_, argv_};
  QTemporaryDir root_;
};

TEST_F(ServiceInProcess, EventsRunOnTheServiceThreadAndStopEndsRun) {
  Service service(kName, root_.path());
  const QThread* mainThread = QThread::currentThread();
  std::vector<std::string> events;  // written on the service thread only
  std::atomic<bool> allOffMain{true};
  auto note = [&](const char* event) {
    events.emplace_back(event);
    if (QThread::currentThread() == mainThread) allOffMain = false;
  };
  service.OnStart = [&](Service&, bool& started) { note("start"); started = true; };
  service.OnPause = [&](Service&, bool& paused) { note("pause"); paused = true; };
  service.OnContinue = [&](Service&, bool& continued) { note("continue"); continued = true; };
  service.OnStop = [&](Service&, bool& stopped) { note("stop"); stopped = true; };

  std::atomic<bool> controlsOk{false};
  std::string failure;
  std::thread controller([&] {
    ServiceController c = Controller();
    QString error;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (c.QueryState() != ServiceState::Running && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    bool ok = c.Pause(&error) && c.QueryState() == ServiceState::Paused;
    ok = ok && c.Continue(&error) && c.QueryState() == ServiceState::Running;
    ok = ok && c.Stop(&error);
    failure = error.toStdString();
    controlsOk = ok;
  });
  const int status = RunBounded(service);
  controller.join();
  EXPECT_TRUE(controlsOk) << failure;
  EXPECT_EQ(status, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"start", "pause", "continue", "stop"}));
  EXPECT_TRUE(allOffMain) << "an event ran on the main thread";
  EXPECT_EQ(service.Status(), ServiceState::Stopped);
  EXPECT_FALSE(QFile::exists(ControlSocketPath(root_.path(), kName)));
  EXPECT_FALSE(QFile::exists(RunStatePath(root_.path(), kName))) << "a clean stop removes the run file";
}

TEST_F(ServiceInProcess, BoundExecuteLoopsUntilTerminate) {
  Service service(kName, root_.path());
  std::atomic<int> executeCalls{0};
  std::atomic<int> wakeUps{0};
  std::atomic<bool> stopCalled{false};
  service.OnExecute = [&](Service& s) {
    ++executeCalls;
    while (!s.Thread()->Terminated()) {
      s.Thread()->ProcessRequests(true);  // blocks: wakeUps stays small
      ++wakeUps;
    }
  };
  service.OnStop = [&](Service&, bool& stopped) { stopCalled = true; stopped = true; };
  QTimer::singleShot(300, [&] { service.Thread()->Terminate(); });
  EXPECT_EQ(RunBounded(service), 0);
  EXPECT_EQ(executeCalls, 1);
  EXPECT_LE(wakeUps, 2) << "ProcessRequests(true) must block, not spin";
  EXPECT_FALSE(stopCalled) << "Terminate ends the thread without a Stop event";
  EXPECT_EQ(service.Status(), ServiceState::Stopped);
}

TEST_F(ServiceInProcess, ExecuteReturningStopsTheService) {
  Service service(kName, root_.path());
  service.OnExecute = [](Service&) {};
  EXPECT_EQ(RunBounded(service), 0);
  EXPECT_EQ(service.Status(), ServiceState::Stopped);
}

TEST_F(ServiceInProcess, FailedStartStopsWithStatusOne) {
  Service service(kName, root_.path());
  bool stopCalled = false;
  service.OnStart = [](Service&, bool& started) { started = false; };
  service.OnStop = [&](Service&, bool& stopped) { stopCalled = true; };
  EXPECT_EQ(RunBounded(service), 1);
  EXPECT_FALSE(stopCalled);
  EXPECT_FALSE(QFile::exists(RunStatePath(root_.path(), kName)));
}

TEST_F(ServiceInProcess, StopSignalWhileRunningRunsTheStopEvent) {
  for (int signalNumber : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signalNumber);
    Service service(kName, root_.path());
    std::atomic<bool> stopCalled{false};
    service.OnStart = [&](Service&, bool& started) {
      started = true;
      QMetaObject::invokeMethod(qApp, [signalNumber] { QTimer::singleShot(100, [signalNumber] { ::raise(signalNumber); }); });
    };
    service.OnStop = [&](Service&, bool& stopped) { stopCalled = true; stopped = true; };
    EXPECT_EQ(RunBounded(service), 0);
    EXPECT_TRUE(stopCalled);
  }
  // The handlers are put back after Run(): ignoring SIGTERM now is ours again.
  struct sigaction current {};
  ::sigaction(SIGTERM, nullptr, &current);
  EXPECT_EQ(current.sa_handler, SIG_DFL);
}

TEST_F(ServiceInProcess, StopSignalDuringStartTerminatesAndStillRunsStopWhenStartSucceeds) {
  // A Start that gives up on Terminated() reports failure: no Stop event.
  // A Start that finishes anyway: the Stop event runs right after it.
  for (bool finishAnyway : {false, true}) {
    SCOPED_TRACE(finishAnyway);
    Service service(kName, root_.path());
    std::atomic<bool> stopCalled{false};
    std::atomic<bool> sawTerminated{false};
    service.OnStart = [&](Service& s, bool& started) {
      QMetaObject::invokeMethod(qApp, [] { ::raise(SIGTERM); });
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!s.Thread()->Terminated() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      sawTerminated = s.Thread()->Terminated();
      started = finishAnyway;
    };
    service.OnStop = [&](Service&, bool& stopped) { stopCalled = true; stopped = true; };
    EXPECT_EQ(RunBounded(service), 0) << "a requested stop is no failure";
    EXPECT_TRUE(sawTerminated);
    EXPECT_EQ(stopCalled, finishAnyway);
  }
}

TEST_F(ServiceInProcess, InterrogateAnswersWhileAnEventRuns) {
  Service service(kName, root_.path());
  std::atomic<bool> releasePause{false};
  service.OnPause = [&](Service&, bool& paused) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!releasePause && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    paused = false;  // refuses: back to running
  };
  std::atomic<bool> sawPending{false};
  std::atomic<bool> refusedWhilePending{false};
  std::atomic<bool> refusalReported{false};
  std::thread controller([&] {
    ServiceController c = Controller();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (c.QueryState() != ServiceState::Running && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::optional<ControlAnswer> accepted = c.Send(Control::Pause);
    sawPending = accepted && accepted->ok && accepted->state == ServiceState::PausePending &&
                 c.QueryState() == ServiceState::PausePending;
    const std::optional<ControlAnswer> second = c.Send(Control::Stop);
    refusedWhilePending = second && !second->ok && second->error.contains(QLatin1String("cannot accept"));
    releasePause = true;
    QString error;
    const auto untilRunning = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (c.QueryState() != ServiceState::Running && std::chrono::steady_clock::now() < untilRunning)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Now the Pause event returns at once, still refusing.
    refusalReported = !c.Pause(&error) && error.contains(QLatin1String("refused"));
    c.Stop(&error);
  });
  RunBounded(service);
  controller.join();
  EXPECT_TRUE(sawPending);
  EXPECT_TRUE(refusedWhilePending);
  EXPECT_TRUE(refusalReported);
}

TEST_F(ServiceInProcess, BlockingCallRunsOnTheMainThread) {
  Service service(kName, root_.path());
  const QThread* mainThread = QThread::currentThread();
  std::atomic<bool> ranOnMain{false};
  int answer = 0;
  service.OnStart = [&](Service& s, bool& started) {
    answer = RunInThreadOf(qApp, [&] {
      ranOnMain = QThread::currentThread() == mainThread;
      return 42;
    });
    // From the main thread itself it is a direct call.
    RunInThreadOf(qApp, [&] { RunInThreadOf(qApp, [] {}); });
    started = true;
    s.Thread()->Terminate();
  };
  EXPECT_EQ(RunBounded(service), 0);
  EXPECT_TRUE(ranOnMain);
  EXPECT_EQ(answer, 42);
}

}  // namespace
