#include "core/channels/ChannelSet.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <optional>
#include <thread>

#include "core/channels/ChannelTexts.h"
#include "core/channels/ChannelValues.h"
#include "core/channels/ModemThreads.h"
#include "core/config/CoreSettings.h"
#include "core/sending/SmsSender.h"
#include "core/service/QuillmarCoreService.h"
#include "core/tables/CodedValues.h"
#include "core/writers/ThreadHandOff.h"
#include "platform/registry/Registry.h"
#include "platform/serial/PortNames.h"
#include "platform/serial/SerialSettings.h"
#include "platform/service/EventLog.h"
#include "platform/sound/SoundPlayer.h"

namespace core {

namespace {

constexpr int kCloseWaitSeconds = 5;
constexpr std::chrono::milliseconds kSendTimerInterval{15000};
constexpr std::chrono::milliseconds kConnectTimerInterval{30000};
// How often a channel closed by its port's failure looks for the port again.
constexpr std::chrono::milliseconds kReplugInterval{1000};
constexpr const char* kTagProperty = "tag";

QString PortName(int N) { return QStringLiteral("COM") + QString::number(N); }

const QString& NoPhone() {
  static const QString phone = QString::fromLatin1(kNoPhone);
  return phone;
}

// The port object may still be in a channel thread's hands (a write under
// way) or be the sender of the signal being handled when its channel closes;
// it goes when its owner thread's event loop next runs.
void DeletePortLater(platform::SerialPort* port) { port->deleteLater(); }

}  // namespace

ChannelSet::ChannelSet(TQuillmarCoreService& service, QObject* parent)
    : QObject(parent), service_(service), engine_(service, *this), parser_(service, *this) {
  for (int N = 0; N <= kLastChannel; ++N) channels_[std::size_t(N)].number_ = N;
  searchPort_ = new QTimer(this);
  searchPort_->setObjectName(QStringLiteral("SearchPort"));
  connect(searchPort_, &QTimer::timeout, this, &ChannelSet::SearchPortTimer);
  replug_ = new QTimer(this);
  replug_->setObjectName(QStringLiteral("Replug"));
  replug_->setInterval(kReplugInterval);
  connect(replug_, &QTimer::timeout, this, &ChannelSet::ReplugTimer);
  player_ = new platform::SoundPlayer(this);
}

ChannelSet::~ChannelSet() {
  searchPort_->stop();
  replug_->stop();
  for (ModemChannel& channel : channels_) {
    if (channel.initRun_) channel.initRun_->requestInterruption();
    if (channel.verifyRun_) channel.verifyRun_->requestInterruption();
  }
  for (ModemChannel& channel : channels_) {
    if (channel.initRun_) JoinThread(channel.initRun_.get());
    if (channel.verifyRun_) JoinThread(channel.verifyRun_.get());
    ReleaseChannel(channel);
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ChannelSet::SetSearchPortIntervals(std::chrono::milliseconds first, std::chrono::milliseconds period) {
  searchFirst_ = first;
  searchPeriod_ = period;
}

void ChannelSet::SetSoundSink(std::function<void(const QString&)> sink) { soundSink_ = std::move(sink); }

// ---- registry -----------------------------------------------------------------

platform::Registry& ChannelSet::Registry() {
  if (!registry_)
    registry_ = std::make_unique<platform::Registry>(platform::RegistryHive::LocalMachine, service_.MachineRoot());
  return *registry_;
}

bool ChannelSet::KeyExists(int N) { return Registry().KeyExists('\\' + ChannelKeyPath(N)); }

void ChannelSet::DeleteKey(int N) { Registry().DeleteKey('\\' + ChannelKeyPath(N)); }

// ---- opening and closing ---------------------------------------------------------

bool ChannelSet::OpenChannel(int N) {
  ModemChannel& channel = Channel(N);
  if (channel.IsOpen()) return false;
  QString why;
  try {
    if (SetUpChannel(N)) return true;
    why = channel.FComPort ? channel.FComPort->errorString() : QString();
  } catch (const std::exception& e) {
    why = QString::fromUtf8(e.what());
  }
  // Nothing stays assigned to a channel that did not open: the next check
  // tries it again instead of probing a port that is not there.
  ReleaseChannel(channel);
  platform::WriteEventLog(PortName(N) + ": " + why, platform::EventType::Warning);
  service_.WriteLogMessage(tmError, NoPhone(), N, texts::kPortOpenError.toString(), QString());
  return false;
}

bool ChannelSet::SetUpChannel(int N) {
  ModemChannel& channel = Channel(N);
  const std::shared_ptr<platform::SerialPort> port(new platform::SerialPort, DeletePortLater);
  port->setObjectName(QStringLiteral("ComPort") + QString::number(N));
  port->setProperty(kTagProperty, N);
  {
    std::lock_guard lock(channel.portMutex_);
    channel.FComPort = port;
  }

  // The port values, as the panel's serial settings store wrote them. A key
  // without `Port` opens the channel's own port.
  platform::Registry registry(platform::RegistryHive::LocalMachine, service_.MachineRoot());
  const QString key = '\\' + ChannelKeyPath(N);
  const bool keyOpen = registry.OpenKeyReadOnly(key);
  const platform::SerialSettingsResult parsed =
      platform::ParseSerialSettings([&](const QString& name) -> std::optional<QString> {
        if (keyOpen && registry.ValueExists(name)) return registry.ReadString(name);  // throws on another type
        if (name == QLatin1String("Port")) return PortName(N);
        return std::nullopt;
      });
  if (const QString* error = std::get_if<QString>(&parsed)) throw std::runtime_error(error->toStdString());
  port->setSettings(std::get<platform::SerialSettings>(parsed));
  port->setBufferSizes(platform::SerialPort::kDefaultInputBuffer, platform::SerialPort::kDefaultOutputBuffer);
  port->setWriteTimeouts(platform::SerialPort::kDefaultWriteConstant, platform::SerialPort::kDefaultWritePerByte);

  // The channel values; a missing integer or a value of the wrong type throws.
  registry.CloseKey();
  if (!registry.OpenKey(key, true)) throw std::runtime_error("cannot open " + key.toStdString());
  ModemSetting setting;
  ReadChannelValues(registry, setting);
  registry.CloseKey();
  channel.SetModemSetting(setting);

  if (!port->open(service_.MachineRoot())) return false;

  channel.FLinePacket.emplace(platform::PacketSplitter::lineSplitter());
  channel.FPromptPacket.emplace(platform::PacketSplitter::promptDetector());
  connect(port.get(), &platform::SerialPort::received, this, [this, N](const QByteArray& bytes) { OnReceived(N, bytes); });
  // Queued: the report comes from inside the port's read handler, which
  // closing the port would pull away from under it.
  connect(port.get(), &platform::SerialPort::failed, this,
          [this, N, raw = port.get()](const QString& reason) { OnPortFailed(N, raw, reason); }, Qt::QueuedConnection);

  // Their handlers are the SMS sender's send and connect time-outs.
  auto makeTimer = [N](const QString& name, std::chrono::milliseconds interval) {
    auto timer = std::make_unique<QTimer>();
    timer->setObjectName(name + QString::number(N));
    timer->setProperty(kTagProperty, N);
    timer->setInterval(interval);
    return timer;
  };
  channel.FWaitSendTimer = makeTimer(QStringLiteral("WaitSendTimer"), kSendTimerInterval);
  channel.FWaitConnectTimer = makeTimer(QStringLiteral("WaitConnectTimer"), kConnectTimerInterval);
  connect(channel.FWaitSendTimer.get(), &QTimer::timeout, this,
          [this, N] { sending::SmsSender::Of(service_, *this).WaitSendTimeout(N); });
  connect(channel.FWaitConnectTimer.get(), &QTimer::timeout, this,
          [this, N] { sending::SmsSender::Of(service_, *this).WaitConnectTimeout(N); });

  channel.FSendRetries = 0;
  return true;
}

void ChannelSet::ReleaseChannel(ModemChannel& channel) {
  channel.FWaitSendTimer.reset();
  channel.FWaitConnectTimer.reset();
  std::shared_ptr<platform::SerialPort> port;
  {
    std::lock_guard lock(channel.portMutex_);
    port = std::move(channel.FComPort);
  }
  if (port) {
    port->disconnect(this);
    port->close();
  }
  channel.FLinePacket.reset();
  channel.FPromptPacket.reset();
}

void ChannelSet::CloseChannel(int N) {
  if (QThread::currentThread() != thread()) {
    RunOnOwnerThread(this, [this, N] { CloseChannel(N); });
    return;
  }
  ModemChannel& channel = Channel(N);
  if (!channel.IsOpen() || channel.closing_) return;
  channel.closing_ = true;
  try {
    engine_.SendModemCommand(QStringLiteral("AT&F"), kCloseWaitSeconds, N);
    ReleaseChannel(channel);
    channel.closing_ = false;
    // After the port is gone: a +CMGS that came during the "AT&F" wait has
    // confirmed its row already; any other row can no longer be confirmed.
    sending::SmsSender::Of(service_, *this).ChannelClosed(N);
    service_.WriteLogMessage(tmInformation, NoPhone(), N, texts::kPortWord.toString() + QString::number(N) + texts::kPortClosedTail.toString(),
                             QString());
  } catch (const std::exception& e) {
    channel.closing_ = false;
    platform::WriteEventLog(PortName(N) + ": " + QString::fromUtf8(e.what()), platform::EventType::Warning);
    try {
      service_.WriteLogMessage(tmWarning, NoPhone(), 0, texts::kPortCloseError.toString(), QString());
    } catch (const std::exception&) {
      // The Log table itself failed; the event log has the reason.
    }
  }
}

void ChannelSet::OnPortFailed(int N, const platform::SerialPort* port, const QString& reason) {
  ModemChannel& channel = Channel(N);
  if (!port || channel.Port().get() != port) return;  // a port of an earlier opening
  platform::WriteEventLog(PortName(N) + ": " + reason, platform::EventType::Warning);
  CloseChannel(N);
  if (channel.IsOpen() || !searchPort_->isActive()) return;  // not closed, or the service is stopping
  awaitingPort_[std::size_t(N)] = true;
  replug_->start();
}

void ChannelSet::ReplugTimer() {
  if (searching_) return;
  searching_ = true;
  const QStringList present = platform::EnumeratePorts(service_.MachineRoot());
  bool awaiting = false;
  for (int N = kFirstChannel; N <= kLastChannel; ++N) {
    if (!awaitingPort_[std::size_t(N)]) continue;
    if (Channel(N).IsOpen()) {
      awaitingPort_[std::size_t(N)] = false;  // the regular check was first
      continue;
    }
    bool registered = false;
    try {
      registered = KeyExists(N);
    } catch (const platform::RegistryError&) {
      awaiting = true;  // ask again at the next tick
      continue;
    }
    if (!registered) {
      awaitingPort_[std::size_t(N)] = false;
    } else if (present.contains(PortName(N))) {
      // Back: the regular check's opening and initialisation. A port still
      // missing is left alone here; only the regular check unregisters it.
      awaitingPort_[std::size_t(N)] = false;
      portList_ = present;
      CheckChannel(N);
    } else {
      awaiting = true;
    }
  }
  if (!awaiting) replug_->stop();
  searching_ = false;
}

// ---- received data ---------------------------------------------------------------

void ChannelSet::OnReceived(int N, const QByteArray& bytes) {
  ModemChannel& channel = Channel(N);
  if (!channel.FPromptPacket || !channel.FLinePacket) return;
  // Both splitters see every byte; the prompt counts the moment its ">" is
  // here, wherever it stands ("> ", or inside a line of text).
  if (!channel.FPromptPacket->feed(bytes).isEmpty()) channel.port_message.Prompt = true;
  const QList<QByteArray> lines = channel.FLinePacket->feed(bytes);
  for (const QByteArray& line : lines) {
    if (!channel.FLinePacket) break;  // the channel was closed by what a line set off
    parser_.ModemLineReceived(N, QString::fromLatin1(line));
  }
}

// ---- supervision -------------------------------------------------------------------

void ChannelSet::CheckChannel(int N) {
  ModemChannel& channel = Channel(N);
  bool registered = false;
  try {
    registered = KeyExists(N);
  } catch (const platform::RegistryError& e) {
    // A registry that cannot be read says nothing about the channel.
    platform::WriteEventLog(QString::fromUtf8(e.what()), platform::EventType::Warning);
    return;
  }
  if (!registered) {
    if (channel.IsOpen()) CloseChannel(N);
    return;
  }
  if (!portList_.contains(PortName(N))) {
    try {
      DeleteKey(N);
    } catch (const platform::RegistryError& e) {
      platform::WriteEventLog(QString::fromUtf8(e.what()), platform::EventType::Warning);
    }
    service_.WriteLogMessage(tmWarning, NoPhone(), N, texts::kPortUnregistered.toString() + QString::number(N),
                             texts::kPortNotFound.toString());
    PlaySoundFile(texts::kSoundPortClose.toString());
    return;
  }
  if (!channel.IsOpen()) {
    if (OpenChannel(N))
      StartInitThread(N);
    else
      service_.WriteLogMessage(tmError, NoPhone(), N, texts::kCannotInitialisePort.toString() + QString::number(N),
                               texts::kPortMaybeBusy.toString());
    return;
  }
  if (channel.modem_setting().Verify_Modem && !channel.VerifyRunning() && !channel.call_info.CallUp)
    StartVerifyThread(N);
}

void ChannelSet::SearchPortTimer() {
  searchPort_->setInterval(searchPeriod_);
  if (searching_) return;
  searching_ = true;
  portList_ = platform::EnumeratePorts(service_.MachineRoot());
  for (int N = kFirstChannel; N <= kLastChannel; ++N) CheckChannel(N);
  searching_ = false;
}

void ChannelSet::StartSearchPort() {
  searchPort_->setInterval(searchFirst_);
  searchPort_->start();
}

void ChannelSet::StopSearchPort() {
  searchPort_->stop();
  replug_->stop();
  awaitingPort_.fill(false);
}

void ChannelSet::ResetChannelState() {
  for (int N = kFirstChannel; N <= kLastChannel; ++N) {
    ModemChannel& channel = Channel(N);
    channel.port_message.ClearResults();
    channel.call_info.CallUp = false;
    channel.call_info.IncomingCall = false;
  }
}

void ChannelSet::CloseRegisteredChannels() {
  for (int N = kFirstChannel; N <= kLastChannel; ++N) {
    bool registered = false;
    try {
      registered = KeyExists(N);
    } catch (const platform::RegistryError&) {
      registered = true;  // close it all the same; an unopened channel is skipped
    }
    if (registered) CloseChannel(N);
  }
}

// ---- threads -------------------------------------------------------------------------

void ChannelSet::JoinThread(QThread* thread) {
  // The run may be handing the main thread a Log row or a close: serve it.
  while (!thread->wait(QDeadlineTimer(5))) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void ChannelSet::StartInitThread(int N) {
  ModemChannel& channel = Channel(N);
  if (channel.initRun_) {
    // A run from before a reopening is of no use to the new modem session.
    channel.initRun_->requestInterruption();
    JoinThread(channel.initRun_.get());
  }
  channel.initRun_ = std::make_unique<TModemInitThread>(service_, *this, N);
  channel.FInitThread = channel.initRun_.get();
  channel.initRun_->start();
}

void ChannelSet::StartVerifyThread(int N) {
  ModemChannel& channel = Channel(N);
  if (channel.verifyRun_) JoinThread(channel.verifyRun_.get());  // ended: it cleared its reference
  channel.verifyRun_ = std::make_unique<TModemVerifyThread>(service_, *this, N);
  channel.FVerifyThread = channel.verifyRun_.get();
  channel.verifyRun_->start();
}

bool ChannelSet::WaitForChannelThreads(int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  for (;;) {
    bool running = false;
    // Running, not merely referenced: a run clears its reference before its summary row.
    for (const ModemChannel& channel : channels_)
      running = running || (channel.initRun_ && channel.initRun_->isRunning()) ||
                (channel.verifyRun_ && channel.verifyRun_->isRunning());
    if (!running) return true;
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// ---- sounds ------------------------------------------------------------------------------

void ChannelSet::PlaySoundFile(const QString& fileName) {
  const QString path = service_.setting().Bin_Dir + QStringLiteral("/SOUND/") + fileName;
  if (soundSink_)
    soundSink_(path);
  else
    player_->Play(path);
}

}  // namespace core
