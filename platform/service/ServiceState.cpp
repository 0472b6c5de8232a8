#include "ServiceState.h"

#include <array>

namespace platform {
namespace {

struct StateName {
  ServiceState state;
  const char* name;
  const char* text;
};

constexpr std::array<StateName, 7> kStateNames{{
    {ServiceState::Stopped, "stopped", "STOPPED"},
    {ServiceState::StartPending, "start-pending", "START_PENDING"},
    {ServiceState::StopPending, "stop-pending", "STOP_PENDING"},
    {ServiceState::Running, "running", "RUNNING"},
    {ServiceState::ContinuePending, "continue-pending", "CONTINUE_PENDING"},
    {ServiceState::PausePending, "pause-pending", "PAUSE_PENDING"},
    {ServiceState::Paused, "paused", "PAUSED"},
}};

}  // namespace

QString ServiceStateName(ServiceState state) {
  for (const StateName& entry : kStateNames)
    if (entry.state == state) return QString::fromLatin1(entry.name);
  return QStringLiteral("unknown");
}

QString ServiceStateText(ServiceState state) {
  for (const StateName& entry : kStateNames)
    if (entry.state == state) return QString::fromLatin1(entry.text);
  return QStringLiteral("UNKNOWN");
}

std::optional<ServiceState> ParseServiceState(QStringView name) {
  for (const StateName& entry : kStateNames)
    if (name == QLatin1String(entry.name)) return entry.state;
  return std::nullopt;
}

bool IsPendingState(ServiceState state) {
  return state == ServiceState::StartPending || state == ServiceState::StopPending ||
         state == ServiceState::ContinuePending || state == ServiceState::PausePending;
}

}  // namespace platform
