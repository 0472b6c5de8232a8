#include "core/archive/ServiceArchiveHost.h"

#include "core/service/QuillmarCoreService.h"

namespace core {

SharedTables& ServiceArchiveHost::Tables() { return service_.Tables(); }

const CoreSetting& ServiceArchiveHost::Setting() const { return service_.setting(); }

void ServiceArchiveHost::WriteLogMessage(int type, const QString& phone, int port, const QString& message,
                                         const QString& detail) {
  service_.WriteLogMessage(type, phone, port, message, detail);
}

void ServiceArchiveHost::NotifyRootPhone(const QString& text) { service_.NotifyRootPhone(text); }

std::atomic<bool>& ServiceArchiveHost::ArchiveBusy() { return service_.FArchiveBusy; }

QString ServiceArchiveHost::MachineRoot() const { return service_.MachineRoot(); }

}  // namespace core
