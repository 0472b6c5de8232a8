#pragma once

#include <QString>

#include <atomic>

#include "platform/service/EventLog.h"

namespace core {

class SharedTables;
struct CoreSetting;

// What the daily archive needs of the service that owns it. The service hands
// itself over through ServiceArchiveHost; a test gives tables, a writer and a
// setting of its own.
class ArchiveHost {
 public:
  virtual ~ArchiveHost() = default;

  // The six open tables (main thread).
  virtual SharedTables& Tables() = 0;
  // Arhiv_Base, Clear_Base, Data_Dir, Arhiv_Dir.
  virtual const CoreSetting& Setting() const = 0;
  // One Log row (phone "0" and port 0: none).
  virtual void WriteLogMessage(int type, const QString& phone, int port, const QString& message,
                               const QString& detail) = 0;
  // The alarm notice to the root phone.
  virtual void NotifyRootPhone(const QString& text) = 0;
  // Set while the archive runs; the channel threads and the pollers read it.
  virtual std::atomic<bool>& ArchiveBusy() = 0;
  // Where the installed services are registered.
  virtual QString MachineRoot() const = 0;

  virtual void EventLog(const QString& text, platform::EventType type) { platform::WriteEventLog(text, type); }
  // Empties Log, Receive, Send, Manage and Response in place
  // (SharedTables::EmptyTables); false when one of them could not be emptied.
  virtual bool EmptyTables();
};

}  // namespace core
