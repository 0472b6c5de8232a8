#pragma once

#include <QString>

#include <cstdint>

namespace core {

// The configuration values the watchdog reads at every tick.
struct WatchdogSettings {
  bool Verify_host = false;   // the watchdog is on
  QString Verify_host_name;   // host name or literal address to check
  QString Bad_ping_message;   // text of the "unreachable" notice
};

// What the housekeeping timer and its watchdog need from the service. Every
// call comes from the service's main thread.
class WatchdogHost {
 public:
  virtual ~WatchdogHost() = default;

  virtual WatchdogSettings Settings() const = 0;
  // Writes the buffered changes of every open table; errors reach the caller.
  virtual void FlushTables() = 0;
  // A Log row without phone and port.
  virtual void WriteLogMessage(int type, const QString& message, const QString& detail) = 0;
  // Queues `text` for the bad-ping phone (the host decides whether it can).
  virtual void NotifyBadPingPhone(const QString& text) = 0;
  // A tick of the timer ended in an error that nobody above the timer
  // catches (a failed flush).
  virtual void MaintenanceFailed(const QString& what) = 0;
};

}  // namespace core
