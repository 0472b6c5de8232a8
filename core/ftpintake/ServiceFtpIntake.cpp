#include "core/ftpintake/ServiceFtpIntake.h"

#include "core/service/QuillmarCoreService.h"
#include "core/tables/CodedValues.h"

namespace core {

const CoreSetting& ServiceFtpIntakeHost::Setting() const { return service_.setting(); }

SharedTables& ServiceFtpIntakeHost::Tables() { return service_.Tables(); }

void ServiceFtpIntakeHost::WriteLogMessage(int type, const QString& message, const QString& detail) {
  service_.WriteLogMessage(type, QString::fromLatin1(kNoPhone), 0, message, detail);
}

bool ServiceFtpIntakeHost::StoreReceivedMessage(const QString& phone, const QString& imsi, int port,
                                                const QString& message, const QString& detail) {
  return service_.StoreReceivedMessage(phone, imsi, port, message, detail);
}

void ServiceFtpIntakeHost::AppendLogFile(const QString& fileName, const QString& text) {
  service_.AppendLogFile(fileName, text);
}

bool ServiceFtpIntakeHost::ArchiveBusy() const { return service_.FArchiveBusy.load(); }

}  // namespace core
