#pragma once

#include <QString>

#include <optional>

#include "platform/service/ServiceController.h"

namespace core {

// The outside service "SocketServer" (the remote data access), stopped around
// the daily archive and started again after it. It is opened at the first
// use and kept for the life of the service: a service that was not installed
// then stays "not installed", as a null handle does.
class SocketServer {
 public:
  explicit SocketServer(QString name = QString());

  // Only before the first use.
  void SetTimeouts(const platform::ControllerTimeouts& timeouts) { timeouts_ = timeouts; }

  // -1 not installed, 0 stopped, 1 any other state (pending, paused), 2 running.
  int State(const QString& machineRoot);
  // Sends "stop" and does not wait for the service to have stopped.
  void Stop();
  // Starts it (waits, with the event loop running, until it runs or the start
  // fails); false with the reason in *error.
  bool Start(QString* error);

 private:
  QString name_;
  platform::ControllerTimeouts timeouts_;
  bool opened_ = false;
  std::optional<platform::ServiceController> controller_;
};

}  // namespace core
