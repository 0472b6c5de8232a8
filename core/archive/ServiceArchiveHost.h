#pragma once

#include "core/archive/ArchiveHost.h"

namespace core {

class TQuillmarCoreService;

// The core service as the daily archive's host. Holds only the reference:
// it may be made while the service is being constructed, before its
// configuration has been read.
class ServiceArchiveHost final : public ArchiveHost {
 public:
  explicit ServiceArchiveHost(TQuillmarCoreService& service) : service_(service) {}

  SharedTables& Tables() override;
  const CoreSetting& Setting() const override;
  void WriteLogMessage(int type, const QString& phone, int port, const QString& message,
                       const QString& detail) override;
  void NotifyRootPhone(const QString& text) override;
  std::atomic<bool>& ArchiveBusy() override;
  QString MachineRoot() const override;

 private:
  TQuillmarCoreService& service_;
};

}  // namespace core
