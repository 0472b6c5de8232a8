#include "ServiceState.h"

#include <array>

namespace platform {
namespace {

struct StateName {
  ServiceState state;
  const char* name;
};

constexpr std::array<StateName, 7> kStateNames{{
    {ServiceState::Stopped, "stopped"},
    {ServiceState::StartPending, "start-pending"},
    {ServiceState::StopPending, "stop-pending"},
    {ServiceState::Running, "running"},
    {ServiceState::ContinuePending, "continue-pending"},
    {ServiceState::PausePending, "pause-pending"},
    {ServiceState::Paused, "paused"},
}};

}  // namespace

QString ServiceStateName(ServiceState state) {
  for (const StateName& entry : kStateNames)
    if (entry.state == state) return QString::fromLatin1(entry.name);
  return QStringLiteral("unknown");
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
