#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "core/archive/DailyArchive.h"
#include "core/archive/ServiceArchiveHost.h"
#include "core/config/CoreSettings.h"
#include "core/tables/SharedTables.h"
#include "core/writers/RowWriter.h"

namespace platform {
class Service;
}

namespace core {

class ChannelSet;
class ServiceFtpIntake;
class ServiceMaintenance;
namespace sending {
class SendQueue;
}  // namespace sending
namespace commands {
class CommandQueue;
class ServiceCommandHost;
}  // namespace commands

// The construction could not give the service what it needs to run (a
// directory that cannot be created); the process must not claim to run.
class CoreServiceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The core service: the composition root that owns the configuration, the
// shared tables and their writers, and every part that hangs off the service
// (channels, pollers, archive, FTP intake, watchdog). It lives in the main
// thread, which runs the event loop with every timer, serial event and table
// operation; the service events arrive on the service thread and are carried
// out on the main thread.
class TQuillmarCoreService : public QObject {
 public:
  // Reads the configuration (writing the defaults when a directory value is
  // missing), creates the directories and opens the tables. Throws
  // CoreServiceError when a directory cannot be created.
  explicit TQuillmarCoreService(const QString& machineRoot = QString(), QObject* parent = nullptr);
  ~TQuillmarCoreService() override;

  // Binds the service events of the framework to this object.
  void Bind(platform::Service& framework);

  // Service events (service thread).
  void ServiceStart(platform::Service& sender, bool& started);
  void ServiceStop(platform::Service& sender, bool& stopped);
  void ServicePause(platform::Service& sender, bool& paused);
  void ServiceContinue(platform::Service& sender, bool& continued);

  // The writers (any thread: the rows are written by the main thread).
  void WriteLogMessage(int type, const QString& phone, int port, const QString& message, const QString& detail);
  // `held`: the message stays in a modem until its row is durable.
  bool StoreReceivedMessage(const QString& phone, const QString& imsi, int port, const QString& message,
                            const QString& detail, const std::optional<HeldMessage>& held = std::nullopt);
  bool AppendLogFile(const QString& fileName, const QString& text);

  // Alarm notices: a Send row for the root phone / the bad-ping phone, when
  // that phone has exactly 13 characters and Send is open.
  void NotifyRootPhone(const QString& text);
  void NotifyBadPingPhone(const QString& text);

  // The whole-set table operations.
  void OpenTables(const QString& dir) { tables_.OpenTables(dir); }
  void CloseTables() { tables_.CloseTables(); }
  QString GetIMSIByPhone(const QString& phone) { return tables_.GetIMSIByPhone(phone); }
  SharedTables& Tables() { return tables_; }

  // The serial channels with the AT engine (main thread, see ChannelSet).
  ChannelSet& Channels() { return *channels_; }

  const CoreSetting& setting() const { return setting_; }
  QString RegistryKey() const { return FRegistryKey; }
  QString DefaultBinDir() const { return FDefaultBinDir; }
  QString MachineRoot() const { return machineRoot_; }
  // "MM/dd/yyyy" of the day the service last saw.
  QString LastLogDay() const { return archive_.LastLogDay(); }
  DailyArchive& Archive() { return archive_; }
  ServiceMaintenance& Maintenance() { return *maintenance_; }

  // Set while the daily archive runs; the channel threads and the pollers
  // read it.
  std::atomic<bool> FArchiveBusy{false};

  // How long the start waits before it begins (tests shorten it).
  void SetStartDelayMs(int ms) { startDelayMs_ = ms; }

 private:
  void ReadConfiguration();
  void CreateDirectories();
  void OpenTablesAtConstruction();
  void QueueNotice(const QString& phone, const QString& text);

  // Bodies of the events, on the main thread.
  void StartOnMainThread();
  void StopOnMainThread(platform::Service& sender);
  void StartCommandPoller();

  QString machineRoot_;
  QString FRegistryKey;
  QString FDefaultBinDir;
  CoreSetting setting_;
  SharedTables tables_;
  RowWriter writer_;
  int startDelayMs_ = 1000;
  platform::Service* framework_ = nullptr;  // set by Bind
  // The parts, after the tables and writers they use (destroyed before them).
  ServiceArchiveHost archiveHost_{*this};
  DailyArchive archive_{archiveHost_};  // holds FLastLogDay
  std::unique_ptr<commands::ServiceCommandHost> commandHost_;
  std::unique_ptr<commands::CommandQueue> commandQueue_;
  std::unique_ptr<ServiceFtpIntake> ftpIntake_;
  std::unique_ptr<ServiceMaintenance> maintenance_;
  std::unique_ptr<ChannelSet> channels_;  // its threads use the members above
  std::unique_ptr<sending::SendQueue> sendQueue_;  // uses the channels
};

}  // namespace core
