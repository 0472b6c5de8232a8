#pragma once

#include "core/ftpintake/FtpIntake.h"
#include "core/ftpintake/FtpIntakeHost.h"

namespace core {

class TQuillmarCoreService;

// The intake's view of the core service.
class ServiceFtpIntakeHost final : public FtpIntakeHost {
 public:
  explicit ServiceFtpIntakeHost(TQuillmarCoreService& service) : service_(service) {}

  const CoreSetting& Setting() const override;
  SharedTables& Tables() override;
  void WriteLogMessage(int type, const QString& message, const QString& detail) override;
  bool StoreReceivedMessage(const QString& phone, const QString& imsi, int port, const QString& message,
                            const QString& detail) override;
  void AppendLogFile(const QString& fileName, const QString& text) override;
  bool ArchiveBusy() const override;

 private:
  TQuillmarCoreService& service_;
};

// The FTP intake of the core service with its adapter. Lives in the
// service's main thread.
class ServiceFtpIntake {
 public:
  explicit ServiceFtpIntake(TQuillmarCoreService& service, const FtpIntakeIntervals& intervals = {})
      : host_(service), intake_(host_, intervals) {}

  // Service start step 7 (the caller checks FTP_manage).
  void Start() { intake_.Start(); }
  // Service stop steps 1 and 2: QUIT when connected, timers and cycle off.
  void Stop() { intake_.Stop(); }
  FtpIntake& Intake() { return intake_; }

 private:
  ServiceFtpIntakeHost host_;
  FtpIntake intake_;
};

}  // namespace core
