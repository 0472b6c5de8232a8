#include "core/commands/ServiceCommandHost.h"

#include "core/service/QuillmarCoreService.h"

namespace core::commands {

ServiceCommandHost::ServiceCommandHost(TQuillmarCoreService& service, Channels channels,
                                       std::function<void()> stopService)
    : service_(service), channels_(std::move(channels)), stopService_(std::move(stopService)) {}

SharedTables& ServiceCommandHost::Tables() { return service_.Tables(); }

void ServiceCommandHost::WriteLogMessage(int type, const QString& phone, int port, const QString& message,
                                         const QString& detail) {
  service_.WriteLogMessage(type, phone, port, message, detail);
}

QString ServiceCommandHost::ArchiveDir() const { return service_.setting().Arhiv_Dir; }
QString ServiceCommandHost::LastLogDay() const { return service_.LastLogDay(); }
bool ServiceCommandHost::ArchiveBusy() const { return service_.FArchiveBusy.load(); }

bool ServiceCommandHost::ChannelOpen(int channel) { return channels_.IsOpen && channels_.IsOpen(channel); }
void ServiceCommandHost::CloseChannel(int channel) {
  if (channels_.Close) channels_.Close(channel);
}
void ServiceCommandHost::CheckChannel(int channel) {
  if (channels_.Check) channels_.Check(channel);
}
void ServiceCommandHost::StopService() {
  if (stopService_) stopService_();
}

}  // namespace core::commands
