#pragma once

#include "Protocol.h"
#include "Registration.h"
#include "ServiceState.h"
#include "platform/root/MachineRoot.h"

#include <QString>

#include <optional>

namespace platform {

struct ControllerTimeouts {
  int answerMs = 2000;         // connect + one request and its answer
  int marginMs = 10000;        // added to the wait hint for a start or a control
  int pollMs = 50;             // between two looks at the state
  int launcherGraceMs = 1500;  // a launcher (say systemctl) may end before the service takes its run file
};

// The controller side: opens an installed service by name, asks its state,
// starts it, sends it controls. Every wait is bounded and, when a
// QCoreApplication runs in this thread, keeps its event loop running.
//
// State: what the service answers on its socket. When nothing answers the
// run file decides (RunState.h): held -> the state written there (a process
// that is still setting up, or too busy to answer); otherwise stopped.
// A run file that nobody holds is left by a process that ended without a
// clean stop: the service is then reported as stopped and DiedUnexpectedly()
// is true, until the next start replaces the file.
//
// Start runs the registered command line detached (split as a shell would,
// no shell; working directory "/", output to /dev/null, the machine root
// passed in the environment) and waits for running within the wait hint
// (the registration's, then what the service reports) plus marginMs. Failure,
// with the reason in *error: already running, disabled, the program cannot be
// run, the process ended before running (crash or exit), the start event
// failed, or running not reached in time. A process that never gets to
// running is left as it is (as Windows does); ProcessId() names it.
class ServiceController {
 public:
  static std::optional<ServiceController> Open(const QString& name, const QString& root = MachineRoot(),
                                               QString* error = nullptr);

  const ServiceRegistration& Registration() const { return registration_; }
  QString Name() const { return registration_.name; }
  QString Root() const { return root_; }
  void SetTimeouts(const ControllerTimeouts& timeouts) { timeouts_ = timeouts; }
  const ControllerTimeouts& Timeouts() const { return timeouts_; }

  ServiceState QueryState() const;
  ServiceState Interrogate() const { return QueryState(); }
  bool DiedUnexpectedly() const;
  // The pid in the run file (the live process, or the one that died); 0 when none.
  qint64 ProcessId() const;

  bool Start(QString* error = nullptr);
  // A stopped service answers "The service has not been started." to these.
  bool Stop(QString* error = nullptr);
  bool Pause(QString* error = nullptr);
  bool Continue(QString* error = nullptr);

  // One request over the socket. nullopt when nothing answers (no socket, no
  // process, or no answer within answerMs).
  std::optional<ControlAnswer> Send(Control control) const;

 private:
  ServiceController(ServiceRegistration registration, QString root);
  bool ControlAndWait(Control control, QString* error);
  void Wait(int ms) const;

  ServiceRegistration registration_;
  QString root_;
  ControllerTimeouts timeouts_;
};

}  // namespace platform
