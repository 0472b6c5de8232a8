#include "QuillmarCoreService.h"

#include <QDir>

#include <chrono>
#include <thread>

#include "core/channels/ChannelSet.h"
#include "core/commands/CommandThread.h"
#include "core/commands/ServiceCommandHost.h"
#include "core/ftpintake/ServiceFtpIntake.h"
#include "core/sending/SendQueue.h"
#include "core/service/ServiceTexts.h"
#include "core/tables/CodedValues.h"
#include "core/text/DateTimeText.h"
#include "core/text/MessageTexts.h"
#include "core/watchdog/ServiceMaintenance.h"
#include "core/writers/ThreadHandOff.h"
#include "platform/registry/Registry.h"
#include "platform/root/MachineRoot.h"
#include "platform/service/EventLog.h"
#include "platform/service/Service.h"

namespace core {

namespace {

void EventLog(QStringView text, platform::EventType type = platform::EventType::Information) {
  platform::WriteEventLog(text.toString(), type);
}

}  // namespace

TQuillmarCoreService::TQuillmarCoreService(const QString& machineRoot, QObject* parent)
    : QObject(parent),
      machineRoot_(machineRoot.isEmpty() ? platform::MachineRoot() : machineRoot),
      FRegistryKey(QString::fromLatin1(kRegistryKey)),
      FDefaultBinDir(core::DefaultBinDir(machineRoot_)),
      writer_(tables_, FDefaultBinDir) {
  SetDateTimeFormats();
  ReadConfiguration();
  if (QString why; !ResolveDirectories(setting_, &why)) throw CoreServiceError(why.toStdString());
  // The installation directory is the current one; it may only come into
  // being with its LOG below.
  const bool inBinDir = QDir::setCurrent(setting_.Bin_Dir);
  CreateDirectories();
  if (!inBinDir) QDir::setCurrent(setting_.Bin_Dir);
  // Housekeeping: the first tick 100 ms from now, then every five minutes.
  maintenance_ = std::make_unique<ServiceMaintenance>(*this);
  maintenance_->Start();
  OpenTablesAtConstruction();
  ftpIntake_ = std::make_unique<ServiceFtpIntake>(*this);
  channels_ = std::make_unique<ChannelSet>(*this);
}

TQuillmarCoreService::~TQuillmarCoreService() = default;

void TQuillmarCoreService::ReadConfiguration() {
  platform::Registry registry(platform::RegistryHive::LocalMachine, machineRoot_);
  ReadSettingsResult result;
  try {
    result = ReadSettings(registry, FDefaultBinDir, setting_);
  } catch (const platform::RegistryError& e) {
    // The hive itself cannot be read (a broken file): nothing was read.
    result.readFailed = true;
    result.detail = QString::fromUtf8(e.what());
  }
  // Until Bin_Dir is known the text logs go below the default installation.
  writer_.SetBinDir(setting_.Bin_Dir.isEmpty() ? FDefaultBinDir : setting_.Bin_Dir);
  if (result.defaultsFailed) {
    EventLog(QStringLiteral("%1 %2").arg(texts::kRegistryDefaultsProblems, result.detail),
             platform::EventType::Error);
    WriteLogMessage(tmError, QString::fromLatin1(kNoPhone), 0, texts::kRegistryDefaultsProblems.toString(),
                    QString());
  }
  if (result.readFailed) {
    EventLog(QStringLiteral("%1 %2").arg(texts::kRegistryReadProblems, result.detail), platform::EventType::Error);
    WriteLogMessage(tmError, QString::fromLatin1(kNoPhone), 0, texts::kRegistryReadProblems.toString(), QString());
    NotifyRootPhone(texts::kNoticeRegistryProblem.toString());
  }
}

void TQuillmarCoreService::CreateDirectories() {
  for (const QString& dir : {setting_.Data_Dir, setting_.Arhiv_Dir, setting_.FTP_Dir, setting_.Bin_Dir + "/LOG"}) {
    if (dir.isEmpty() || !QDir().mkpath(dir))
      throw CoreServiceError(QStringLiteral("cannot create the directory \"%1\"").arg(dir).toStdString());
  }
}

void TQuillmarCoreService::OpenTablesAtConstruction() {
  tables_.SetConnection(setting_.Database);
  tables_.SetLogWriter([this](int type, const QString& phone, int port, const QString& message,
                              const QString& detail) { WriteLogMessage(type, phone, port, message, detail); });
  // A message costs a Log and a Receive row: committed one by one, the
  // commits alone would bound the service to a few thousand messages a second.
  tables_.SetGroupCommit([this](const QString& why, const QVariantMap& row, const QVariant&) {
    QStringList fields;
    for (auto it = row.cbegin(); it != row.cend(); ++it) fields << it.key() + '=' + it.value().toString();
    AppendLogFile(kCoreErrorLogName.toString(),
                  QStringLiteral("row not stored (%1): %2").arg(why, fields.join(QStringLiteral("; "))));
  });
  try {
    tables_.OpenTables(setting_.Data_Dir);
  } catch (const std::exception& e) {
    // The service goes on without the tables it could not open; every row
    // meant for a closed table is reported by its writer.
    EventLog(QString::fromUtf8(e.what()), platform::EventType::Error);
    AppendLogFile(kCoreErrorLogName.toString(), QString::fromUtf8(e.what()));
  }
}

void TQuillmarCoreService::Bind(platform::Service& framework) {
  framework_ = &framework;
  framework.OnStart = [this](platform::Service& s, bool& started) { ServiceStart(s, started); };
  framework.OnStop = [this](platform::Service& s, bool& stopped) { ServiceStop(s, stopped); };
  framework.OnPause = [this](platform::Service& s, bool& paused) { ServicePause(s, paused); };
  framework.OnContinue = [this](platform::Service& s, bool& continued) { ServiceContinue(s, continued); };
  // Whoever sees "stopped" finds every row the service wrote.
  framework.OnThreadFinished = [this] { tables_.CommitGroupedRows(); };
}

// ---- writers ----------------------------------------------------------------

void TQuillmarCoreService::WriteLogMessage(int type, const QString& phone, int port, const QString& message,
                                           const QString& detail) {
  writer_.WriteLogMessage(type, phone, port, message, detail);
}

bool TQuillmarCoreService::StoreReceivedMessage(const QString& phone, const QString& imsi, int port,
                                                const QString& message, const QString& detail,
                                                const std::optional<HeldMessage>& held) {
  return writer_.StoreReceivedMessage(phone, imsi, port, message, detail, held);
}

bool TQuillmarCoreService::AppendLogFile(const QString& fileName, const QString& text) {
  return writer_.AppendLogFile(fileName, text);
}

void TQuillmarCoreService::QueueNotice(const QString& phone, const QString& text) {
  RunOnOwnerThread(this, [&] {
    if (phone.size() != 13 || !tables_.SendTable().IsOpen()) return;
    tables_.SendTable().Append(
        {{QStringLiteral("Phone"), phone}, {QStringLiteral("Message"), text}, {QStringLiteral("SendStatus"), ssQueued}});
  });
}

void TQuillmarCoreService::NotifyRootPhone(const QString& text) { QueueNotice(setting_.Root_Phone, text); }

void TQuillmarCoreService::NotifyBadPingPhone(const QString& text) { QueueNotice(setting_.Bad_ping_phone, text); }

// ---- service events -----------------------------------------------------------

void TQuillmarCoreService::ServiceStart(platform::Service&, bool& started) {
  std::this_thread::sleep_for(std::chrono::milliseconds(startDelayMs_));
  try {
    RunOnOwnerThread(this, [this] { StartOnMainThread(); });
  } catch (const std::exception& e) {
    EventLog(texts::kStartProblems, platform::EventType::Error);
    EventLog(QString::fromUtf8(e.what()), platform::EventType::Error);
  }
  started = true;  // the service counts as started whatever the start met
}

void TQuillmarCoreService::StartCommandPoller() {
  EventLog(texts::kStartingCommandThreadEvent);
  WriteLogMessage(tmInformation, QString::fromLatin1(kNoPhone), 0, texts::kStartingCommandThread.toString(),
                  QString());
  commandHost_ = std::make_unique<commands::ServiceCommandHost>(
      *this,
      commands::ServiceCommandHost::Channels{[this](int n) { return channels_->IsOpen(n); },
                                             [this](int n) { channels_->CloseChannel(n); },
                                             [this](int n) { channels_->CheckChannel(n); }},
      [this] {
        if (framework_ && framework_->Thread()) framework_->Thread()->Terminate();
      });
  commandQueue_ = std::make_unique<commands::CommandQueue>(*commandHost_);
  commandQueue_->Start();
  WriteLogMessage(tmInformation, QString::fromLatin1(kNoPhone), 0, texts::kCommandThreadStarted.toString(),
                  QString());
}

void TQuillmarCoreService::StartOnMainThread() {
  archive_.CheckDayAtStart();

  EventLog(texts::kStartingService);
  WriteLogMessage(tmInformation, QString::fromLatin1(kNoPhone), 0, texts::kStartingService.toString(), QString());

  if (tables_.SendTable().IsOpen()) {
    EventLog(texts::kStartingSendThreadEvent);
    WriteLogMessage(tmInformation, QString::fromLatin1(kNoPhone), 0, texts::kStartingSendThread.toString(),
                    QString());
    sendQueue_ = std::make_unique<sending::SendQueue>(*this);
    sendQueue_->Start();
    WriteLogMessage(tmInformation, QString::fromLatin1(kNoPhone), 0, texts::kSendThreadStarted.toString(),
                    QString());
  } else {
    WriteLogMessage(tmError, QString::fromLatin1(kNoPhone), 0, texts::kSendThreadNotStarted.toString(),
                    texts::kSendTableMissing.toString());
  }
  if (tables_.CommandTable().IsOpen())
    StartCommandPoller();
  else
    WriteLogMessage(tmError, QString::fromLatin1(kNoPhone), 0, texts::kCommandThreadNotStarted.toString(),
                    texts::kCommandTableMissing.toString());

  if (setting_.FTP_manage) ftpIntake_->Start();

  // No channel is open yet; the first check opens the registered ones.
  channels_->ResetChannelState();

  EventLog(texts::kStartingTimers);
  archive_.StartTimer();
  channels_->StartSearchPort();

  EventLog(texts::kServiceStarted);
  WriteLogMessage(tmWarning, QString::fromLatin1(kNoPhone), 0, texts::kServiceStarted.toString(), QString());
}

void TQuillmarCoreService::ServiceStop(platform::Service& sender, bool& stopped) {
  RunOnOwnerThread(this, [&] { StopOnMainThread(sender); });  // catches its own failures
  stopped = true;
}

void TQuillmarCoreService::StopOnMainThread(platform::Service& sender) {
  ftpIntake_->Stop();
  // The poller is told to end; it holds connections of its own to Manage,
  // so it is let go before the tables close.
  if (commandQueue_) {
    commandQueue_->Terminate();
    commandQueue_->Wait(std::chrono::seconds(2));
  }
  if (sendQueue_) {
    sendQueue_->Terminate();
    sendQueue_->Wait(std::chrono::seconds(2));
    sendQueue_.reset();
  }
  channels_->StopSearchPort();
  maintenance_->Stop();
  archive_.StopTimer();
  channels_->CloseRegisteredChannels();
  try {
    if (tables_.LogTable().IsOpen())
      WriteLogMessage(tmWarning, QString::fromLatin1(kNoPhone), 0, texts::kServiceStopped.toString(), QString());
    tables_.CloseTables();
    EventLog(texts::kServiceStopped);
  } catch (const std::exception& e) {
    AppendLogFile(kCoreErrorLogName.toString(), texts::kCloseTablesProblems.toString());
    EventLog(QString::fromUtf8(e.what()), platform::EventType::Error);
    if (sender.Thread()) sender.Thread()->Terminate();
  }
}

void TQuillmarCoreService::ServicePause(platform::Service&, bool& paused) {
  try {
    RunOnOwnerThread(this, [this] {
      EventLog(texts::kServicePaused);
      WriteLogMessage(tmWarning, QString::fromLatin1(kNoPhone), 0, texts::kServicePaused.toString(), QString());
      NotifyRootPhone(texts::kNoticeSuspend.toString());
    });
  } catch (const std::exception& e) {
    EventLog(QString::fromUtf8(e.what()), platform::EventType::Error);
  }
  paused = true;
}

void TQuillmarCoreService::ServiceContinue(platform::Service&, bool& continued) {
  try {
    RunOnOwnerThread(this, [this] {
      EventLog(texts::kServiceContinued);
      WriteLogMessage(tmWarning, QString::fromLatin1(kNoPhone), 0, texts::kServiceContinued.toString(), QString());
    });
  } catch (const std::exception& e) {
    EventLog(QString::fromUtf8(e.what()), platform::EventType::Error);
  }
  continued = true;
}

}  // namespace core
