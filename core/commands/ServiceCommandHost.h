#pragma once

#include <functional>

#include "core/commands/CommandHost.h"

namespace core {
class TQuillmarCoreService;
}

namespace core::commands {

// The command queue's view of the service: tables, log writer, Arhiv_Dir,
// FLastLogDay and FArchiveBusy from the service object; the channels and the
// stop through the functions the service gives (its channel set and its
// service thread).
class ServiceCommandHost : public CommandHost {
 public:
  struct Channels {
    std::function<bool(int)> IsOpen;  // the channel has a port
    std::function<void(int)> Close;   // CloseChannel
    std::function<void(int)> Check;   // CheckChannel
  };

  ServiceCommandHost(TQuillmarCoreService& service, Channels channels, std::function<void()> stopService);

  SharedTables& Tables() override;
  void WriteLogMessage(int type, const QString& phone, int port, const QString& message,
                       const QString& detail) override;
  QString ArchiveDir() const override;
  QString LastLogDay() const override;
  bool ArchiveBusy() const override;
  bool ChannelOpen(int channel) override;
  void CloseChannel(int channel) override;
  void CheckChannel(int channel) override;
  void StopService() override;

 private:
  TQuillmarCoreService& service_;
  Channels channels_;
  std::function<void()> stopService_;
};

}  // namespace core::commands
