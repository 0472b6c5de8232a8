#pragma once

#include <QString>

#include <optional>

namespace platform {

// The states a service reports, with the numbers Windows gives them
// (SERVICE_STOPPED = 1 … SERVICE_PAUSED = 7), so stored or logged numbers read
// the same as there.
enum class ServiceState {
  Stopped = 1,
  StartPending = 2,
  StopPending = 3,
  Running = 4,
  ContinuePending = 5,
  PausePending = 6,
  Paused = 7,
};

// "stopped", "start-pending", "stop-pending", "running", "continue-pending",
// "pause-pending", "paused": one token each, as the control socket and the run
// file carry them.
QString ServiceStateName(ServiceState state);
std::optional<ServiceState> ParseServiceState(QStringView name);

// "STOPPED", "START_PENDING", … "PAUSED": the names Windows shows for the
// states, for people and for scripts that read a state off a control tool.
QString ServiceStateText(ServiceState state);

// A state in which an event is still running and no further control is taken.
bool IsPendingState(ServiceState state);

}  // namespace platform
