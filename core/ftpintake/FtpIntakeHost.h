#pragma once

#include <QString>

#include "platform/service/EventLog.h"

namespace core {

class SharedTables;
struct CoreSetting;

// What the FTP intake needs of the service that owns it. Every call comes
// from the service's main thread. The service hands itself over through
// ServiceFtpIntakeHost; a test gives tables, a writer and a setting of its own.
class FtpIntakeHost {
 public:
  virtual ~FtpIntakeHost() = default;

  // FTP_trace, FTP_connection_type, FTP_server_*, FTP_user_name,
  // FTP_password, FTP_folder, FTP_Dir and the FTP_socks_* values.
  virtual const CoreSetting& Setting() const = 0;
  // Users (for the sender's phone) and Receive (whether it is open).
  virtual SharedTables& Tables() = 0;
  // A Log row without phone and port.
  virtual void WriteLogMessage(int type, const QString& message, const QString& detail) = 0;
  // The received-message writer: true when the Receive row was stored.
  // Engine errors reach the caller.
  virtual bool StoreReceivedMessage(const QString& phone, const QString& imsi, int port, const QString& message,
                                    const QString& detail) = 0;
  // One line of a text log in LOG.
  virtual void AppendLogFile(const QString& fileName, const QString& text) = 0;
  // Set while the daily archive runs: the intake then leaves the files alone.
  virtual bool ArchiveBusy() const = 0;

  virtual void EventLog(const QString& text) { platform::WriteEventLog(text, platform::EventType::Information); }
};

}  // namespace core
