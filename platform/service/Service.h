#pragma once

#include "EventLog.h"
#include "Protocol.h"
#include "RunState.h"
#include "ServiceState.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QLocalServer;
class QLocalSocket;

namespace platform {

class Service;
class StopSignalWatcher;

// The thread the service's events run on. The main thread keeps the Qt event
// loop (the program's timers, sockets and ports live there); controls that
// arrive on the control socket are queued here and run by ProcessRequests.
class ServiceThread : public QThread {
 public:
  explicit ServiceThread(Service& service);

  bool Terminated() const { return terminated_.load(); }
  // Asks the thread to end: ProcessRequests(true) returns, and the default
  // loop (or a bound Execute that loops on Terminated) ends. Any thread.
  void Terminate();
  // Runs the controls that have arrived. With waitForMessage it first blocks
  // until a control or Terminate arrives. Call it from this thread only
  // (from the Execute event).
  void ProcessRequests(bool waitForMessage);

 protected:
  void run() override;

 private:
  friend class Service;
  void Post(Control control);
  void Revive() { terminated_.store(false); }

  Service& service_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Control> controls_;
  std::atomic<bool> terminated_{false};
};

// The program side of a service: the program binds the events and calls
// Run() from main once QCoreApplication exists. Run() is the same whether a
// controller started the program or somebody typed its name in a terminal;
// SIGTERM and SIGINT then act as the stop control.
//
// States as Windows reports them: start pending until the Start event
// returns, then running (or stopped when it said started = false). An
// accepted control shows its pending state until its event returns:
//   Stop     (running, paused)  stop pending  -> stopped, or back when stopped = false
//   Pause    (running)          pause pending -> paused, or running when paused = false
//   Continue (paused)           continue pending -> running, or paused when continued = false
// Other controls are refused with "The requested control is not valid for
// this service.", any control during a pending state with "The service
// cannot accept control messages at this time." Interrogate is answered on
// the main thread from the current state, never held up by an event.
//
// An unbound Start, Stop, Pause or Continue succeeds. Without an Execute the
// service thread loops `while (!Terminated()) ProcessRequests(true)`; a bound
// Execute is called once after Start and must loop like that itself; when it
// returns the service stops.
//
// A stop signal during start pending calls Terminate() so that a Start event
// that watches Thread()->Terminated() can give up; if Start still reports
// started = true, the Stop event runs right after it as for a stop control.
//
// Files in <root>/services: <Name>.sock, the control socket (mode 0600,
// owned by the root's owner; SO_PEERCRED decides who may control), and
// <Name>.run, the run file (see RunState.h). A second process for the same
// service is refused while the first holds the run file; a socket or run file
// a crashed process left behind is replaced.
class Service : public QObject {
 public:
  using StartEvent = std::function<void(Service& sender, bool& started)>;
  using ExecuteEvent = std::function<void(Service& sender)>;
  using StopEvent = std::function<void(Service& sender, bool& stopped)>;
  using PauseEvent = std::function<void(Service& sender, bool& paused)>;
  using ContinueEvent = std::function<void(Service& sender, bool& continued)>;

  // The root is the machine root that holds services/ (MachineRoot() by default).
  explicit Service(const QString& name, const QString& root = QString(), QObject* parent = nullptr);
  ~Service() override;

  QString Name() const { return name_; }
  QString Root() const { return root_; }
  QString DisplayName() const { return displayName_; }
  void SetDisplayName(const QString& displayName) { displayName_ = displayName; }
  // How long (ms) the start and each control may take; controllers wait that
  // long plus their own margin.
  int WaitHint() const { return waitHint_.load(); }
  void SetWaitHint(int ms) { waitHint_.store(ms); }

  StartEvent OnStart;
  ExecuteEvent OnExecute;
  StopEvent OnStop;
  // On the main thread once the service thread has ended, however it ended,
  // before the state becomes Stopped: what the service still holds back
  // (rows not yet committed) is to be out by then.
  std::function<void()> OnThreadFinished;
  PauseEvent OnPause;
  ContinueEvent OnContinue;

  // Sets up the socket, starts the service thread, runs the event loop and
  // returns the exit status once the service has stopped: 0 after a stop,
  // 1 when it could not be set up (already running, no socket) or Start
  // reported failure, or what SetExitCode set.
  int Run();

  ServiceState Status() const { return state_.load(); }
  // Null before Run().
  ServiceThread* Thread() const { return thread_.get(); }

  void SetExitCode(int code) { exitCode_.store(code); }
  int ExitCode() const { return exitCode_.load(); }

  // syslog with the service name as ident; any thread.
  void LogMessage(const QString& text, EventType type = EventType::Information);

 private:
  friend class ServiceThread;

  bool SetUp();
  void TearDown();
  void SetState(ServiceState state);
  void AcceptConnections();
  void ReadControls(QLocalSocket* socket);
  ControlAnswer Accept(Control control);
  void StopSignal();
  void ThreadFinished();

  // Service thread.
  void RunStart();
  void RunControl(Control control);

  QString name_;
  QString root_;
  QString displayName_;
  std::atomic<int> waitHint_{0};
  std::atomic<ServiceState> state_{ServiceState::Stopped};
  std::atomic<ServiceState> stateBeforeControl_{ServiceState::Stopped};
  std::atomic<bool> deferredStop_{false};  // a stop signal waits for the pending event
  std::mutex transitionMutex_;
  std::atomic<int> exitCode_{0};
  uid_t owner_ = 0;
  QString socketPath_;
  RunStateFile runFile_;
  std::unique_ptr<QLocalServer> server_;
  std::unique_ptr<ServiceThread> thread_;
  std::unique_ptr<StopSignalWatcher> signals_;
};

}  // namespace platform
