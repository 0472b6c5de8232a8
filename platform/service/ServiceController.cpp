#include "ServiceController.h"

#include "RunState.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <thread>

namespace platform {
namespace {

// The variable MachineRoot() reads first: a started service uses our root.
constexpr char kMachineRootVariable[] = "QUILLMAR_ROOT";

void SetError(QString* error, const QString& text) {
  if (error) *error = text;
}

// False for a pid that is gone or a zombie (a detached child whose reaper is
// slow still has /proc/<pid>, in state Z).
bool ProcessAlive(qint64 pid) {
  if (pid <= 0) return false;
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  // "1234 (name with spaces) S 1 ..."
  const QByteArray line = stat.readAll();
  const qsizetype close = line.lastIndexOf(')');
  if (close < 0 || close + 2 >= line.size()) return false;
  const char state = line[close + 2];
  return state != 'Z' && state != 'X';
}

}  // namespace

ServiceController::ServiceController(ServiceRegistration registration, QString root)
    : registration_(std::move(registration)), root_(std::move(root)) {}

std::optional<ServiceController> ServiceController::Open(const QString& name, const QString& root, QString* error) {
  std::optional<ServiceRegistration> registration = ReadRegistration(name, root, error);
  if (!registration) return std::nullopt;
  return ServiceController(std::move(*registration), root);
}

void ServiceController::Wait(int ms) const {
  QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() == app->thread()) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

std::optional<ControlAnswer> ServiceController::Send(platform::Control control) const {
  QLocalSocket socket;
  socket.connectToServer(ControlSocketPath(root_, registration_.name));
  QElapsedTimer clock;
  clock.start();
  if (!socket.waitForConnected(timeouts_.answerMs)) return std::nullopt;
  socket.write(FormatControl(control));
  if (!socket.waitForBytesWritten(timeouts_.answerMs)) return std::nullopt;
  while (!socket.canReadLine()) {
    const qint64 left = timeouts_.answerMs - clock.elapsed();
    if (left <= 0 || !socket.waitForReadyRead(int(left))) break;
  }
  if (!socket.canReadLine()) return std::nullopt;
  const std::optional<ControlAnswer> answer = ParseAnswer(socket.readLine(kMaxLineLength + 1));
  if (!answer) {
    ControlAnswer garbled;
    garbled.error = QStringLiteral("the service gave an answer this controller does not understand");
    return garbled;
  }
  return answer;
}

ServiceState ServiceController::QueryState() const {
  const std::optional<ControlAnswer> answer = Send(Control::Interrogate);
  if (answer && answer->ok) return answer->state;
  const RunStateProbe probe = ProbeRunState(RunStatePath(root_, registration_.name));
  if (probe.held) return probe.state.value_or(ServiceState::StartPending);
  return ServiceState::Stopped;
}

bool ServiceController::DiedUnexpectedly() const {
  const RunStateProbe probe = ProbeRunState(RunStatePath(root_, registration_.name));
  return probe.exists && !probe.held;
}

qint64 ServiceController::ProcessId() const { return ProbeRunState(RunStatePath(root_, registration_.name)).pid; }

bool ServiceController::Start(QString* error) {
  const QString& name = registration_.name;
  const ServiceState before = QueryState();
  if (before != ServiceState::Stopped) {
    SetError(error, QStringLiteral("An instance of the service %1 is already running (%2).")
                        .arg(name, ServiceStateName(before)));
    return false;
  }
  if (registration_.startType == StartType::Disabled) {
    SetError(error, QStringLiteral("The service %1 cannot be started because it is disabled.").arg(name));
    return false;
  }
  QStringList words = QProcess::splitCommand(registration_.commandLine);
  if (words.isEmpty()) {
    SetError(error, QStringLiteral("The service %1 has an empty command line.").arg(name));
    return false;
  }
  QProcess process;
  process.setProgram(words.takeFirst());
  process.setArguments(words);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kMachineRootVariable), root_);
  process.setProcessEnvironment(environment);
  process.setWorkingDirectory(QStringLiteral("/"));
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  qint64 pid = 0;
  if (!process.startDetached(&pid)) {
    SetError(error, QStringLiteral("The service %1 could not be run (%2): %3")
                        .arg(name, process.program(), process.errorString()));
    return false;
  }

  const QString runPath = RunStatePath(root_, name);
  QElapsedTimer clock;
  clock.start();
  qint64 limit = qint64(registration_.waitHintMs) + timeouts_.marginMs;
  bool sawHeld = false;
  qint64 goneSince = -1;
  ServiceState last = ServiceState::Stopped;
  for (;;) {
    const std::optional<ControlAnswer> answer = Send(Control::Interrogate);
    if (answer && answer->ok) {
      last = answer->state;
      if (last == ServiceState::StartPending) {
        limit = std::max(limit, qint64(answer->waitHintMs) + timeouts_.marginMs);
      } else if (last != ServiceState::StopPending && last != ServiceState::Stopped) {
        return true;  // running, or already paused by someone
      }
    }
    const RunStateProbe probe = ProbeRunState(runPath);
    if (probe.held) {
      sawHeld = true;
      if (!answer && probe.state) last = *probe.state;
    } else if (probe.exists && (sawHeld || probe.pid == pid)) {
      SetError(error, QStringLiteral("The service %1 ended before it reached the running state: "
                                     "process %2 crashed or was killed.")
                          .arg(name)
                          .arg(probe.pid));
      return false;
    } else if (!probe.exists && sawHeld) {
      SetError(error, QStringLiteral("The service %1 stopped before it reached the running state: "
                                     "its start failed.")
                          .arg(name));
      return false;
    }
    if (!probe.held && !ProcessAlive(pid)) {
      if (goneSince < 0) goneSince = clock.elapsed();
      if (clock.elapsed() - goneSince >= timeouts_.launcherGraceMs) {
        SetError(error, QStringLiteral("The service %1 exited before it reached the running state (process %2).")
                            .arg(name)
                            .arg(pid));
        return false;
      }
    }
    if (clock.elapsed() >= limit) {
      SetError(error, QStringLiteral("The service %1 did not reach the running state within %2 ms (it is %3).")
                          .arg(name)
                          .arg(limit)
                          .arg(ServiceStateName(last)));
      return false;
    }
    Wait(timeouts_.pollMs);
  }
}

bool ServiceController::Stop(QString* error) { return ControlAndWait(Control::Stop, error); }
bool ServiceController::Pause(QString* error) { return ControlAndWait(Control::Pause, error); }
bool ServiceController::Continue(QString* error) { return ControlAndWait(Control::Continue, error); }

bool ServiceController::ControlAndWait(platform::Control control, QString* error) {
  const QString& name = registration_.name;
  const std::optional<ControlAnswer> answer = Send(control);
  if (!answer) {
    const ServiceState state = QueryState();
    if (state == ServiceState::Stopped)
      SetError(error, QStringLiteral("The service %1 has not been started.").arg(name));
    else
      SetError(error, QStringLiteral("The service %1 did not answer (it is %2).").arg(name, ServiceStateName(state)));
    return false;
  }
  if (!answer->ok) {
    SetError(error, answer->error);
    return false;
  }
  const qint64 limit = qint64(answer->waitHintMs) + timeouts_.marginMs;
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    const ServiceState state = QueryState();
    switch (control) {
      case Control::Stop:
        if (state == ServiceState::Stopped) {
          if (!DiedUnexpectedly()) return true;
          SetError(error, QStringLiteral("The service %1 ended without a clean stop.").arg(name));
          return false;
        }
        if (state == ServiceState::Running || state == ServiceState::Paused) {
          SetError(error, QStringLiteral("The service %1 refused to stop.").arg(name));
          return false;
        }
        break;
      case Control::Pause:
        if (state == ServiceState::Paused) return true;
        if (state == ServiceState::Running) {
          SetError(error, QStringLiteral("The service %1 refused to pause.").arg(name));
          return false;
        }
        break;
      case Control::Continue:
        if (state == ServiceState::Running) return true;
        if (state == ServiceState::Paused) {
          SetError(error, QStringLiteral("The service %1 refused to continue.").arg(name));
          return false;
        }
        break;
      case Control::Interrogate: return true;
    }
    if (state == ServiceState::Stopped) {
      SetError(error, QStringLiteral("The service %1 stopped.").arg(name));
      return false;
    }
    if (clock.elapsed() >= limit) {
      SetError(error, QStringLiteral("The service %1 did not respond to the control in time (it is %2).")
                          .arg(name, ServiceStateName(state)));
      return false;
    }
    Wait(timeouts_.pollMs);
  }
}

}  // namespace platform
