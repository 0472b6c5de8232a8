#include "core/watchdog/Maintenance.h"

#include <exception>

namespace core {

Maintenance::Maintenance(WatchdogHost& host, std::unique_ptr<EchoProber> prober,
                         const MaintenanceIntervals& intervals)
    : host_(host), intervals_(intervals), prober_(std::move(prober)), watchdog_(host_, *prober_) {
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
    // An exception must not cross the event loop; the host reports it and
    // the timer goes on.
    try {
      MaintenanceTimer();
    } catch (const std::exception& e) {
      host_.MaintenanceFailed(QString::fromUtf8(e.what()));
    } catch (...) {
      host_.MaintenanceFailed(QStringLiteral("unknown error"));
    }
  });
}

Maintenance::~Maintenance() = default;

void Maintenance::Start() {
  timer_.setInterval(intervals_.firstMs);
  timer_.start();
}

void Maintenance::Stop() { timer_.stop(); }

void Maintenance::MaintenanceTimer() {
  // Changing the interval of a running timer restarts it with the new one.
  timer_.setInterval(intervals_.periodMs);
  watchdog_.Check();
  host_.FlushTables();
}

}  // namespace core
