#pragma once

#include <memory>

#include "core/watchdog/EchoProber.h"
#include "core/watchdog/Maintenance.h"
#include "core/watchdog/WatchdogHost.h"

namespace core {

class TQuillmarCoreService;

// The watchdog's view of the core service.
class ServiceWatchdogHost final : public WatchdogHost {
 public:
  explicit ServiceWatchdogHost(TQuillmarCoreService& service) : service_(service) {}

  WatchdogSettings Settings() const override;
  void FlushTables() override;
  void WriteLogMessage(int type, const QString& message, const QString& detail) override;
  void NotifyBadPingPhone(const QString& text) override;
  // To the event log.
  void MaintenanceFailed(const QString& what) override;

 private:
  TQuillmarCoreService& service_;
};

// The housekeeping timer of the core service with its adapter; by default
// the watchdog pings through platform::Pinger.
class ServiceMaintenance {
 public:
  explicit ServiceMaintenance(TQuillmarCoreService& service, std::unique_ptr<EchoProber> prober = nullptr,
                              const MaintenanceIntervals& intervals = {});

  void Start() { maintenance_.Start(); }
  void Stop() { maintenance_.Stop(); }
  Maintenance& Timer() { return maintenance_; }

 private:
  ServiceWatchdogHost host_;
  Maintenance maintenance_;
};

}  // namespace core
