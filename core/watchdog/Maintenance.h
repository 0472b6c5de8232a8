#pragma once

#include <QTimer>

#include <memory>

#include "core/watchdog/EchoProber.h"
#include "core/watchdog/PingWatchdog.h"
#include "core/watchdog/WatchdogHost.h"

namespace core {

// When the housekeeping ticks come (tests shorten both).
struct MaintenanceIntervals {
  int firstMs = 100;     // from Start() to the first tick
  int periodMs = 300000; // between the ticks after it
};

// The service's housekeeping timer `Maintenance`: at every tick the ping
// watchdog's check, then the flush of the tables. Lives on the main thread.
class Maintenance {
 public:
  Maintenance(WatchdogHost& host, std::unique_ptr<EchoProber> prober, const MaintenanceIntervals& intervals = {});
  ~Maintenance();

  Maintenance(const Maintenance&) = delete;
  Maintenance& operator=(const Maintenance&) = delete;

  // Enables the timer: the first tick after `firstMs`.
  void Start();
  // Disables it; a check under way still ends with its events.
  void Stop();
  bool IsEnabled() const { return timer_.isActive(); }
  int IntervalMs() const { return timer_.interval(); }

  // One tick. An error of the flush reaches the caller, after the check has
  // been started; the timer itself hands it to the host.
  void MaintenanceTimer();

  PingWatchdog& Watchdog() { return watchdog_; }

 private:
  WatchdogHost& host_;
  MaintenanceIntervals intervals_;
  std::unique_ptr<EchoProber> prober_;
  PingWatchdog watchdog_;
  QTimer timer_;
};

}  // namespace core
