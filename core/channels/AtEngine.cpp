#include "core/channels/AtEngine.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <thread>

#include "core/channels/ChannelSet.h"
#include "core/channels/ChannelTexts.h"
#include "core/service/QuillmarCoreService.h"
#include "core/tables/CodedValues.h"

namespace core {

namespace {

constexpr std::chrono::milliseconds kPassLength{20};
constexpr std::chrono::milliseconds kPauseStep{100};
constexpr int kPassesPerSecond = 50;

bool OnMainThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

}  // namespace

AtEngine::AtEngine(TQuillmarCoreService& service, ChannelSet& channels)
    : service_(service), channels_(channels), timeBase_(std::make_shared<WaitTimeBase>()) {}

void AtEngine::SetTimeBase(std::shared_ptr<const WaitTimeBase> timeBase) {
  timeBase_ = timeBase ? std::move(timeBase) : std::make_shared<WaitTimeBase>();
}

bool AtEngine::Interrupted() { return QThread::currentThread()->isInterruptionRequested(); }

QString AtEngine::TraceLogName(int N) { return texts::kTraceLogPrefix.toString() + QString::number(N) + ".log"; }

void AtEngine::Pass(std::chrono::milliseconds nominal, const std::function<bool()>& done) {
  if (!OnMainThread()) {
    timeBase_->Sleep(nominal);
    return;
  }
  // Sleeping here would hold up every channel's lines for the whole pass.
  const QDeadlineTimer deadline(timeBase_->Length(nominal), Qt::PreciseTimer);
  QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher();
  QTimer wake;
  wake.setSingleShot(true);
  wake.setTimerType(Qt::PreciseTimer);
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (done && done()) return;
    const qint64 left = deadline.remainingTimeNSecs();
    if (left <= 0 || !dispatcher) {
      if (!dispatcher && left > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(left));
      return;
    }
    // The timer only ends the wait for events; whatever comes first wakes it.
    wake.start(int(std::max<qint64>(1, (left + 999'999) / 1'000'000)));
    dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}

void AtEngine::Pause(int steps) {
  for (int i = 0; i < steps; ++i) Pass(kPauseStep);
}

std::unique_lock<std::recursive_mutex> AtEngine::AcquireExchange(int N) {
  std::unique_lock<std::recursive_mutex> lock(channels_.Channel(N).Exchange(), std::try_to_lock);
  // The main thread never blocks here: the holder may be handing it a Log row.
  while (!lock.owns_lock() && !Interrupted()) {
    Pass(kPassLength);
    lock.try_lock();
  }
  return lock;
}

bool AtEngine::SendModemCommand(const QString& text, int waitSeconds, int N) {
  ModemChannel& channel = channels_.Channel(N);
  std::unique_lock<std::recursive_mutex> exchange;
  if (waitSeconds > 0) {
    exchange = AcquireExchange(N);
    if (!exchange.owns_lock()) return false;
  }
  Pause(service_.setting().Send_Delay);
  if (channel.modem_setting().Trace_Cannel) service_.AppendLogFile(TraceLogName(N), text);
  if (text != QLatin1String("AT"))
    service_.WriteLogMessage(tmInformation, QString::fromLatin1(kNoPhone), N, texts::kSendingCommand.toString(),
                             texts::kCommandTextPrefix.toString() + '"' + text + '"');
  // What arrived before this command answers an earlier one.
  if (waitSeconds > 0) channel.port_message.ClearResults();
  const std::shared_ptr<platform::SerialPort> port = channel.Port();
  if (!port || !port->write(text.toLatin1() + '\r')) return false;
  if (waitSeconds <= 0) return true;
  return WaitFinalResult(waitSeconds, N);
}

template <typename Flag, typename Raised>
bool AtEngine::WaitFlag(int seconds, int N, Flag flag, Raised raised) {
  for (int pass = 0; pass < seconds * kPassesPerSecond; ++pass) {
    if (flag()) return true;
    if (Interrupted()) return false;
    Pass(kPassLength, raised);
  }
  service_.WriteLogMessage(tmWarning, QString::fromLatin1(kNoPhone), N, texts::kNoModemAnswer.toString(),
                           texts::kCheckModemConnection.toString());
  return false;
}

bool AtEngine::WaitFinalResult(int seconds, int N) {
  PortMessage& m = channels_.Channel(N).port_message;
  return WaitFlag(
      seconds, N, [&m] { return m.OK.exchange(false) || m.Error.exchange(false); },
      [&m] { return m.OK.load() || m.Error.load(); });
}

bool AtEngine::WaitPrompt(int seconds, int N) {
  PortMessage& m = channels_.Channel(N).port_message;
  return WaitFlag(
      seconds, N, [&m] { return m.Prompt.exchange(false); }, [&m] { return m.Prompt.load(); });
}

}  // namespace core
