#include "core/watchdog/ServiceMaintenance.h"

#include "core/service/QuillmarCoreService.h"
#include "core/tables/CodedValues.h"
#include "platform/service/EventLog.h"

namespace core {

WatchdogSettings ServiceWatchdogHost::Settings() const {
  const CoreSetting& s = service_.setting();
  return {s.Verify_host != 0, s.Verify_host_name, s.Bad_ping_message};
}

void ServiceWatchdogHost::FlushTables() { service_.Tables().FlushTables(); }

void ServiceWatchdogHost::WriteLogMessage(int type, const QString& message, const QString& detail) {
  service_.WriteLogMessage(type, QString::fromLatin1(kNoPhone), 0, message, detail);
}

void ServiceWatchdogHost::NotifyBadPingPhone(const QString& text) { service_.NotifyBadPingPhone(text); }

void ServiceWatchdogHost::MaintenanceFailed(const QString& what) {
  platform::WriteEventLog(what, platform::EventType::Error);
}

ServiceMaintenance::ServiceMaintenance(TQuillmarCoreService& service, std::unique_ptr<EchoProber> prober,
                                       const MaintenanceIntervals& intervals)
    : host_(service),
      maintenance_(host_, prober ? std::move(prober) : std::make_unique<PingerProber>(), intervals) {}

}  // namespace core
