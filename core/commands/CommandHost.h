#pragma once

#include <QString>

namespace core {
class SharedTables;
}

namespace core::commands {

// What the command queue needs of the service. The service implements it
// with its tables, log writer, settings and channels; tests with fakes.
// Every call but ArchiveBusy comes from the service's main thread.
class CommandHost {
 public:
  virtual ~CommandHost() = default;

  // The shared tables (Manage, Users, Receive, Response; the five locked by
  // TABLE_LOCK), owned by the main thread.
  virtual SharedTables& Tables() = 0;
  // One Log row: type, phone ("0" = none), port (0 = none), message, detail.
  virtual void WriteLogMessage(int type, const QString& phone, int port, const QString& message,
                               const QString& detail) = 0;
  // setting.Arhiv_Dir: where the daily archives lie.
  virtual QString ArchiveDir() const = 0;
  // FLastLogDay, "MM/dd/yyyy": the day whose rows the live tables hold.
  virtual QString LastLogDay() const = 0;
  // FArchiveBusy; read by the poller's thread.
  virtual bool ArchiveBusy() const = 0;

  // The serial channels: a channel is open while it has a port.
  virtual bool ChannelOpen(int channel) = 0;
  virtual void CloseChannel(int channel) = 0;
  // Opens the channel again when its key and its serial port exist.
  virtual void CheckChannel(int channel) = 0;

  // Asks the service thread to terminate, which ends the service.
  virtual void StopService() = 0;
};

}  // namespace core::commands
