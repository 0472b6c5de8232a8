#include "core/channels/AtEngine.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <thread>
#include <utility>

#include "core/channels/ChannelSet.h"
#include "core/channels/ChannelTexts.h"
#include "core/service/QuillmarCoreService.h"
#include "core/tables/CodedValues.h"

namespace core {

namespace {

constexpr std::chrono::milliseconds kPassLength{20};
constexpr std::chrono::milliseconds kPauseStep{100};
constexpr int kPassesPerSecond = 50;
// A command without a wait whose result has not come by then gets none.
constexpr std::chrono::milliseconds kUnansweredTime{10000};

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
  // Events handled in here are nested in whatever exchange waits below.
  ++passDepth_;
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{passDepth_};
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

// ---- the exchange ------------------------------------------------------------------

AtEngine::ExchangeLock::ExchangeLock(ExchangeLock&& other) noexcept
    : engine_(std::exchange(other.engine_, nullptr)), N_(other.N_) {}

AtEngine::ExchangeLock& AtEngine::ExchangeLock::operator=(ExchangeLock&& other) noexcept {
  if (this != &other) {
    unlock();
    engine_ = std::exchange(other.engine_, nullptr);
    N_ = other.N_;
  }
  return *this;
}

void AtEngine::ExchangeLock::unlock() {
  if (AtEngine* engine = std::exchange(engine_, nullptr)) engine->Released(N_);
}

void AtEngine::Taken(int N) {
  ChannelExchange& x = exchanges_[Slot(N)];
  if (x.depth.load() == 0) {
    x.owner = std::this_thread::get_id();
    x.mainHolds = OnMainThread();
    if (x.mainHolds) x.mainPassDepth = passDepth_;
  }
  ++x.depth;
}

void AtEngine::Released(int N) {
  ChannelExchange& x = exchanges_[Slot(N)];
  const bool last = x.depth.fetch_sub(1) == 1;
  if (last) {
    x.owner = std::thread::id();
    x.mainHolds = false;
  }
  channels_.Channel(N).Exchange().unlock();
  // Posted, not written here: the releasing code may be deep in a stack of its own.
  if (last && x.heldCount.load() > 0) PostDrain(N);
}

AtEngine::ExchangeLock AtEngine::TryExchange(int N) {
  ExchangeLock lock;
  if (!channels_.Channel(N).Exchange().try_lock()) return lock;
  Taken(N);
  lock.engine_ = this;
  lock.N_ = N;
  return lock;
}

AtEngine::ExchangeLock AtEngine::AcquireExchange(int N) {
  const bool main = OnMainThread();
  const ChannelExchange& x = exchanges_[Slot(N)];
  // The main thread never blocks here: the holder may be handing it a Log row.
  // It does not wait for the held commands either: they may be held by an
  // exchange of its own lower on the stack.
  for (;;) {
    if (main || x.owner.load() == std::this_thread::get_id() || x.heldCount.load() == 0) {
      ExchangeLock lock = TryExchange(N);
      if (lock.owns_lock()) return lock;
    }
    if (Interrupted()) return {};
    Pass(kPassLength);
  }
}

bool AtEngine::HeldByAnother(int N) const {
  const ChannelExchange& x = exchanges_[Slot(N)];
  if (x.depth.load() == 0) return false;
  if (x.owner.load() != std::this_thread::get_id()) return true;
  // The main thread's own exchange, taken by the code that runs now, or by
  // one that waits lower on the stack while this event is handled.
  return x.mainPassDepth < passDepth_;
}

void AtEngine::SendWhenFree(const QString& text, int N, std::function<void()> written, Answered answered) {
  Hold(text, N, std::move(written), std::move(answered));
}

void AtEngine::Hold(const QString& text, int N, std::function<void()> written, Answered answered) {
  ChannelExchange& x = exchanges_[Slot(N)];
  x.held.push_back({text, channels_.Channel(N).Port(), std::move(written), std::move(answered)});
  ++x.heldCount;
  PostDrain(N);
}

void AtEngine::PostDrain(int N) {
  ChannelExchange& x = exchanges_[Slot(N)];
  if (x.drainPosted.exchange(true)) return;
  QMetaObject::invokeMethod(&channels_, [this, N] { Drain(N); }, Qt::QueuedConnection);
}

void AtEngine::Drain(int N) {
  ChannelExchange& x = exchanges_[Slot(N)];
  x.drainPosted = false;
  while (!x.held.empty()) {
    // Held (by anyone, even by this thread lower on the stack): its release posts the next drain.
    if (x.depth.load() > 0) return;
    const ExchangeLock lock = TryExchange(N);
    if (!lock.owns_lock()) return;
    HeldCommand command = std::move(x.held.front());
    x.held.pop_front();
    --x.heldCount;
    // Made for a port that was replaced since: not the new modem's business.
    if (command.port.lock() != channels_.Channel(N).Port()) continue;
    Write(command.text, 0, N, std::move(command.answered));
    if (command.written) command.written();
  }
}

bool AtEngine::SendModemCommand(const QString& text, int waitSeconds, int N, Answered answered) {
  if (waitSeconds <= 0 && OnMainThread()) {
    const ChannelExchange& x = exchanges_[Slot(N)];
    // The caller's own exchange (the SMS sender's AT+CMGS): written now.
    const bool own = x.depth.load() > 0 && !HeldByAnother(N);
    if (own) return Write(text, 0, N, std::move(answered));
    // Behind what is held already, or until the holder is done.
    if (!x.held.empty() || HeldByAnother(N)) {
      Hold(text, N, {}, std::move(answered));
      return true;
    }
    const ExchangeLock lock = TryExchange(N);
    if (!lock.owns_lock()) {
      Hold(text, N, {}, std::move(answered));
      return true;
    }
    return Write(text, 0, N, std::move(answered));
  }
  const ExchangeLock exchange = AcquireExchange(N);
  if (!exchange.owns_lock()) return false;
  return Write(text, waitSeconds, N);
}

bool AtEngine::Write(const QString& text, int waitSeconds, int N, Answered answered) {
  ModemChannel& channel = channels_.Channel(N);
  Pause(service_.setting().Send_Delay);
  if (channel.modem_setting().Trace_Cannel) service_.AppendLogFile(TraceLogName(N), text);
  if (text != QLatin1String("AT"))
    service_.WriteLogMessage(tmInformation, QString::fromLatin1(kNoPhone), N, texts::kSendingCommand.toString(),
                             texts::kCommandTextPrefix.toString() + '"' + text + '"');
  // What arrived before this command answers an earlier one.
  if (waitSeconds > 0) channel.port_message.ClearResults();
  const std::shared_ptr<platform::SerialPort> port = channel.Port();
  if (!port) return false;
  // Remembered before it goes out: its answer may come before write returns.
  const std::uint64_t id = Remember(N, port, waitSeconds > 0, std::move(answered));
  if (!port->write(text.toLatin1() + '\r')) {
    Forget(N, id);
    return false;
  }
  if (waitSeconds <= 0) return true;
  PortMessage& m = channel.port_message;
  const bool result = WaitFlag(
      waitSeconds, N,
      [&] { return !StillUnanswered(N, id) && (m.OK.exchange(false) || m.Error.exchange(false)); },
      [&] { return (m.OK.load() || m.Error.load()) && !StillUnanswered(N, id); });
  if (!result) Forget(N, id);
  return result;
}

// ---- results tied to their commands -------------------------------------------------

std::uint64_t AtEngine::Remember(int N, const std::shared_ptr<platform::SerialPort>& port, bool waits,
                                 Answered answered) {
  const auto forgetAt = std::chrono::steady_clock::now() + timeBase_->Length(kUnansweredTime);
  std::lock_guard lock(unansweredMutex_);
  const std::uint64_t id = ++nextId_;
  exchanges_[Slot(N)].unanswered.push_back({id, port, forgetAt, waits, std::move(answered)});
  return id;
}

void AtEngine::Forget(int N, std::uint64_t id) {
  std::lock_guard lock(unansweredMutex_);
  auto& unanswered = exchanges_[Slot(N)].unanswered;
  const auto it = std::find_if(unanswered.begin(), unanswered.end(), [id](const auto& c) { return c.id == id; });
  if (it != unanswered.end()) unanswered.erase(unanswered.begin(), std::next(it));
}

bool AtEngine::StillUnanswered(int N, std::uint64_t id) {
  std::lock_guard lock(unansweredMutex_);
  const auto& unanswered = exchanges_[Slot(N)].unanswered;
  return std::any_of(unanswered.begin(), unanswered.end(), [id](const auto& c) { return c.id == id; });
}

std::size_t AtEngine::UnansweredCount(int N) {
  std::lock_guard lock(unansweredMutex_);
  return exchanges_[Slot(N)].unanswered.size();
}

void AtEngine::FinalResult(int N, bool ok) {
  const std::shared_ptr<platform::SerialPort> port = channels_.Channel(N).Port();
  const auto now = std::chrono::steady_clock::now();
  Answered answered;
  {
    std::lock_guard lock(unansweredMutex_);
    auto& unanswered = exchanges_[Slot(N)].unanswered;
    // Written to a port closed since, or given up: no result comes for them.
    std::erase_if(unanswered, [&](const UnansweredCommand& c) {
      return c.port.lock() != port || (!c.waits && c.forgetAt <= now);
    });
    if (unanswered.empty()) return;  // nobody's: the flags alone tell the next wait
    answered = std::move(unanswered.front().answered);
    unanswered.pop_front();
  }
  if (answered) answered(ok);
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
