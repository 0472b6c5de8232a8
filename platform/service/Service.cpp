#include "Service.h"

#include "PeerCredentials.h"
#include "Registration.h"
#include "StopSignals.h"
#include "platform/root/MachineRoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// ---------------------------------------------------------------- thread

ServiceThread::ServiceThread(Service& service) : service_(service) {}

void ServiceThread::Terminate() {
  {
    std::lock_guard guard(mutex_);
    terminated_.store(true);
  }
  wake_.notify_all();
}

void ServiceThread::Post(Control control) {
  {
    std::lock_guard guard(mutex_);
    controls_.push_back(control);
  }
  wake_.notify_all();
}

void ServiceThread::ProcessRequests(bool waitForMessage) {
  std::deque<Control> batch;
  {
    std::unique_lock lock(mutex_);
    if (waitForMessage) wake_.wait(lock, [this] { return !controls_.empty() || terminated_.load(); });
    batch.swap(controls_);
  }
  for (Control control : batch) service_.RunControl(control);
}

void ServiceThread::run() {
  service_.RunStart();
  if (Terminated() || service_.Status() != ServiceState::Running) return;
  if (service_.OnExecute) {
    service_.OnExecute(service_);
  } else {
    while (!Terminated()) ProcessRequests(true);
  }
}

// ---------------------------------------------------------------- service

Service::Service(const QString& name, const QString& root, QObject* parent)
    : QObject(parent), name_(name), root_(root.isEmpty() ? MachineRoot() : root), displayName_(name) {}

Service::~Service() {
  if (thread_ && thread_->isRunning()) {
    thread_->Terminate();
    thread_->wait();
  }
}

void Service::LogMessage(const QString& text, EventType type) { WriteEventLog(text, type); }

void Service::SetState(ServiceState state) {
  state_.store(state);
  runFile_.Write(state);
}

int Service::Run() {
  if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
    WriteEventLog(QStringLiteral("%1: Run() needs a QCoreApplication and its thread").arg(name_), EventType::Error);
    return 1;
  }
  OpenEventLog(name_, ::isatty(STDERR_FILENO) == 1);
  if (!SetUp()) {
    TearDown();
    return 1;
  }
  thread_ = std::make_unique<ServiceThread>(*this);
  connect(thread_.get(), &QThread::finished, this, &Service::ThreadFinished, Qt::QueuedConnection);
  thread_->start();
  QCoreApplication::exec();
  // The loop may also have been left by someone else's quit(): the thread
  // must not outlive Run().
  if (thread_->isRunning()) {
    thread_->Terminate();
    thread_->wait();
  }
  TearDown();
  return exitCode_.load();
}

bool Service::SetUp() {
  const QString nameError = CheckServiceName(name_);
  if (!nameError.isEmpty()) {
    LogMessage(nameError, EventType::Error);
    return false;
  }
  const QString dir = ServicesDir(root_);
  if (!QDir().mkpath(dir)) {
    LogMessage(QStringLiteral("cannot create %1").arg(dir), EventType::Error);
    return false;
  }
  owner_ = OwnerOf(dir).value_or(0);

  QString error;
  switch (runFile_.Acquire(RunStatePath(root_, name_), ServiceState::StartPending, &error)) {
    case RunStateFile::Result::Acquired: break;
    case RunStateFile::Result::HeldByOther: {
      const RunStateProbe other = ProbeRunState(RunStatePath(root_, name_));
      LogMessage(QStringLiteral("An instance of the service %1 is already running (process %2).")
                     .arg(name_)
                     .arg(other.pid),
                 EventType::Error);
      return false;
    }
    case RunStateFile::Result::Failed: LogMessage(error, EventType::Error); return false;
  }
  state_.store(ServiceState::StartPending);

  // We hold the run file, so a socket that is there belongs to a process
  // that died.
  socketPath_ = ControlSocketPath(root_, name_);
  QLocalServer::removeServer(socketPath_);
  server_ = std::make_unique<QLocalServer>();
  if (!server_->listen(socketPath_)) {
    LogMessage(QStringLiteral("cannot listen on %1: %2").arg(socketPath_, server_->errorString()),
               EventType::Error);
    server_.reset();
    return false;
  }
  const QByteArray nativeSocket = QFile::encodeName(socketPath_);
  ::chmod(nativeSocket.constData(), 0600);
  if (::geteuid() == 0 && owner_ != 0 && ::chown(nativeSocket.constData(), owner_, gid_t(-1)) != 0)
    LogMessage(QStringLiteral("cannot hand %1 to uid %2").arg(socketPath_).arg(owner_), EventType::Warning);
  connect(server_.get(), &QLocalServer::newConnection, this, &Service::AcceptConnections);

  signals_ = std::make_unique<StopSignalWatcher>([this](int) { StopSignal(); });
  return true;
}

void Service::TearDown() {
  // The socket goes while we still hold the run file: once the run file is
  // released a new instance may already own a socket of the same name.
  signals_.reset();
  if (server_) {
    server_->close();
    server_.reset();
    QFile::remove(socketPath_);
  }
  state_.store(ServiceState::Stopped);
  runFile_.Release();
}

void Service::ThreadFinished() {
  if (OnThreadFinished) OnThreadFinished();
  // Stopped first: a controller that still gets an answer (or reads the run
  // file) hears "stopped"; then the socket closes and the run file goes.
  SetState(ServiceState::Stopped);
  TearDown();
  QCoreApplication::exit(exitCode_.load());
}

void Service::AcceptConnections() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    const std::optional<uid_t> peer = PeerUid(int(socket->socketDescriptor()));
    if (!peer || !PeerMayControl(*peer, owner_)) {
      LogMessage(QStringLiteral("refused a control from uid %1").arg(peer ? qint64(*peer) : -1), EventType::Warning);
      ControlAnswer refusal;
      refusal.error = QStringLiteral("Access is denied.");
      socket->write(FormatAnswer(refusal));
      socket->disconnectFromServer();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadControls(socket); });
  }
}

void Service::ReadControls(QLocalSocket* socket) {
  while (socket->canReadLine()) {
    const QByteArray line = socket->readLine(kMaxLineLength + 1);
    const std::optional<Control> control = ParseControl(line);
    ControlAnswer answer;
    if (control) {
      answer = Accept(*control);
    } else {
      answer.error = QStringLiteral("unknown control \"%1\"").arg(QString::fromUtf8(line.trimmed().left(40)));
    }
    socket->write(FormatAnswer(answer));
    // Out now: after an accepted stop the server may close before the event
    // loop would have sent it.
    socket->flush();
  }
  if (socket->bytesAvailable() > kMaxLineLength) {
    ControlAnswer answer;
    answer.error = QStringLiteral("control line too long");
    socket->write(FormatAnswer(answer));
    socket->disconnectFromServer();
  }
}

ControlAnswer Service::Accept(Control control) {
  const ServiceState state = state_.load();
  ControlAnswer answer;
  if (control == Control::Interrogate) {
    answer.ok = true;
    answer.state = state;
    answer.waitHintMs = waitHint_.load();
    return answer;
  }
  if (IsPendingState(state)) {
    answer.error = QStringLiteral("The service cannot accept control messages at this time.");
    return answer;
  }
  ServiceState pending;
  if (control == Control::Stop && (state == ServiceState::Running || state == ServiceState::Paused)) {
    pending = ServiceState::StopPending;
  } else if (control == Control::Pause && state == ServiceState::Running) {
    pending = ServiceState::PausePending;
  } else if (control == Control::Continue && state == ServiceState::Paused) {
    pending = ServiceState::ContinuePending;
  } else {
    answer.error = QStringLiteral("The requested control is not valid for this service.");
    return answer;
  }
  stateBeforeControl_.store(state);
  SetState(pending);
  thread_->Post(control);
  answer.ok = true;
  answer.state = pending;
  answer.waitHintMs = waitHint_.load();
  return answer;
}

void Service::StopSignal() {
  ServiceState state;
  {
    // Against RunStart/RunControl settling the state at the same moment: a
    // stop is either taken as a control or left for them, never lost.
    std::lock_guard guard(transitionMutex_);
    state = state_.load();
    if (state == ServiceState::StartPending) {
      deferredStop_.store(true);
      thread_->Terminate();
      return;
    }
    // Pause or continue pending: stop as soon as that event returns.
    // Stop pending: already stopping.
    if (IsPendingState(state)) {
      if (state != ServiceState::StopPending) deferredStop_.store(true);
      return;
    }
  }
  if (state == ServiceState::Running || state == ServiceState::Paused) Accept(Control::Stop);
}

void Service::RunStart() {
  bool started = true;
  if (OnStart) OnStart(*this, started);
  if (!started) {
    if (!deferredStop_.load()) {
      LogMessage(QStringLiteral("The service %1 did not start.").arg(name_), EventType::Error);
      if (exitCode_.load() == 0) exitCode_.store(1);
    }
    return;
  }
  {
    std::lock_guard guard(transitionMutex_);
    if (!deferredStop_.exchange(false)) {
      SetState(ServiceState::Running);
      return;
    }
    // Started after all: undo the Terminate and stop the regular way, so the
    // Stop event can release what Start took.
    thread_->Revive();
    stateBeforeControl_.store(ServiceState::Running);
    SetState(ServiceState::StopPending);
  }
  RunControl(Control::Stop);
}

void Service::RunControl(Control control) {
  ServiceState settled = Status();
  switch (control) {
    case Control::Stop: {
      bool stopped = true;
      if (OnStop) OnStop(*this, stopped);
      if (stopped) {
        thread_->Terminate();  // the state stays stop pending until the thread has ended
        return;
      }
      settled = stateBeforeControl_.load();
      break;
    }
    case Control::Pause: {
      bool paused = true;
      if (OnPause) OnPause(*this, paused);
      settled = paused ? ServiceState::Paused : ServiceState::Running;
      break;
    }
    case Control::Continue: {
      bool continued = true;
      if (OnContinue) OnContinue(*this, continued);
      settled = continued ? ServiceState::Running : ServiceState::Paused;
      break;
    }
    case Control::Interrogate: return;
  }
  {
    std::lock_guard guard(transitionMutex_);
    if (!deferredStop_.exchange(false) || thread_->Terminated()) {
      SetState(settled);
      return;
    }
    // A stop signal came while this event ran.
    stateBeforeControl_.store(settled);
    SetState(ServiceState::StopPending);
  }
  RunControl(Control::Stop);
}

}  // namespace platform
