#pragma once

#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/channels/WaitTimeBase.h"

namespace platform {
class SerialPort;
}

namespace core {

class ChannelSet;
class ModemChannel;
class TQuillmarCoreService;


// The AT command engine: one command written to a channel's modem, and the
// waits for its final result or its ">" prompt, which the line parser and the
// prompt detector flag in the main thread.
//
// Callable from any thread. A wait in the main thread lets the event loop run
// between its 20 ms passes (serial events, timers, the line parser, work that
// other threads hand over); elsewhere it only sleeps. A wait in a thread that
// has been told to terminate ends at once, false and without a Log row.
//
// Exchanges that wait are serialised per channel: the command of one is
// never written while another is waiting for its result, and the result flags
// are cleared just before the command is written, so an OK left over from an
// earlier command cannot end the wait of this one.
//
// Nothing is written into another's exchange either. The main thread runs
// events inside its waits, and the lock is recursive: an event handled there
// could otherwise write into the exchange that waits below it on the stack
// (an AT+CMGR between AT+CMGS and CTRL-Z ends up in the text of the SMS). So
// a command without a wait that finds the channel held (by another thread, or
// by the main thread lower on its stack) is held back per channel and
// written, in order, once the exchange ends. The main thread never blocks on
// the channel for it.
//
// Every command written is remembered per channel until its final result
// comes: a final result (OK, ERROR, +CME / +CMS ERROR) belongs to the oldest
// command still without one. A wait ends on its own command's result only,
// not on the OK of an AT+CMGD written before it; a command without a wait
// learns its result through `answered`. A command without a wait that gets
// no result is forgotten after a while, one with a wait when its wait ends.
class AtEngine {
 public:
  // A held exchange of one channel (see AcquireExchange); moves, unlocks when
  // it goes.
  class ExchangeLock {
   public:
    ExchangeLock() = default;
    ExchangeLock(ExchangeLock&& other) noexcept;
    ExchangeLock& operator=(ExchangeLock&& other) noexcept;
    ExchangeLock(const ExchangeLock&) = delete;
    ExchangeLock& operator=(const ExchangeLock&) = delete;
    ~ExchangeLock() { unlock(); }
    bool owns_lock() const { return engine_ != nullptr; }
    void unlock();

   private:
    friend class AtEngine;
    AtEngine* engine_ = nullptr;
    int N_ = 0;
  };

  // The final result of a command: true for OK, false for an error.
  using Answered = std::function<void(bool ok)>;

  AtEngine(TQuillmarCoreService& service, ChannelSet& channels);

  // Send_Delay pause, trace, Log row "Передача команды" (not for a bare
  // "AT"), `text` + CR written in one piece; with a wait, its result. False
  // when the port is closed or refuses the write. Without a wait in the main
  // thread, a channel held by another exchange keeps the command back (true:
  // it goes once the exchange ends); elsewhere the caller waits its turn.
  // `answered` (commands without a wait) runs in the main thread at the
  // command's final result.
  bool SendModemCommand(const QString& text, int waitSeconds, int N, Answered answered = {});

  // A command without a wait from the main thread, written from the event
  // loop after what is being handled now, in the order of the calls, and
  // only while no exchange holds the channel (the line parser's ATA, ATH,
  // AT+CMGR, AT+CMGD). A command held for a port that was closed since is
  // not written to its successor. `written` runs once it has gone out.
  void SendWhenFree(const QString& text, int N, std::function<void()> written = {}, Answered answered = {});
  // Main thread, from the line parser: a final result arrived on N. It is
  // the oldest unanswered command's; its `answered` runs.
  void FinalResult(int N, bool ok);
  // Commands written on N whose final result has not come (tests).
  std::size_t UnansweredCount(int N);
  // Main thread: channel N is held by an exchange that is not the caller's
  // own (another thread's, or one lower on the main thread's stack, which an
  // exchange begun from an event handled in its wait would write into).
  bool HeldByAnother(int N) const;

  // seconds × 50 passes: true at OK or at an error result (the flag is
  // consumed); after the last pass the Log row "Нет ответа от модема".
  bool WaitFinalResult(int seconds, int N);
  // The same on the prompt flag.
  bool WaitPrompt(int seconds, int N);

  // `steps` × 100 ms through the time base.
  void Pause(int steps);
  // One pass of `nominal` time through the time base. Another thread sleeps
  // through it; the main thread handles its events as they come (lines of
  // every channel, rows handed over by other threads), and ends the pass
  // early once `done` holds.
  void Pass(std::chrono::milliseconds nominal, const std::function<bool()>& done = {});

  // Holds channel N for a whole exchange (for callers that write and wait in
  // several calls, such as the SMS sender). Not owned when the calling thread
  // was told to terminate before it got the channel. Another thread lets the
  // commands held back for the channel go first: they were made earlier.
  ExchangeLock AcquireExchange(int N);

  void SetTimeBase(std::shared_ptr<const WaitTimeBase> timeBase);
  const WaitTimeBase& TimeBase() const { return *timeBase_; }

  // The calling thread was told to terminate.
  static bool Interrupted();

  static QString TraceLogName(int N);

 private:
  // `flag` consumes the flag, `raised` only looks at it.
  template <typename Flag, typename Raised>
  bool WaitFlag(int seconds, int N, Flag flag, Raised raised);

  // Text + CR with the Send_Delay pause, trace and Log row; the exchange
  // is the caller's.
  bool Write(const QString& text, int waitSeconds, int N, Answered answered = {});
  // The command just written is remembered until its result; its id.
  std::uint64_t Remember(int N, const std::shared_ptr<platform::SerialPort>& port, bool waits, Answered answered);
  // Forgets command `id` and every older one of N (their results did not come).
  void Forget(int N, std::uint64_t id);
  // Command `id` of N still has no final result.
  bool StillUnanswered(int N, std::uint64_t id);

  static std::size_t Slot(int N) { return std::size_t(N) & 0xFF; }
  // The exchange was taken (first or again) / is given back by the calling thread.
  void Taken(int N);
  void Released(int N);
  ExchangeLock TryExchange(int N);
  void Hold(const QString& text, int N, std::function<void()> written = {}, Answered answered = {});
  void PostDrain(int N);
  void Drain(int N);

  struct HeldCommand {
    QString text;
    std::weak_ptr<platform::SerialPort> port;
    std::function<void()> written;
    Answered answered;
  };
  struct UnansweredCommand {
    std::uint64_t id;
    std::weak_ptr<platform::SerialPort> port;
    std::chrono::steady_clock::time_point forgetAt;  // without a wait: given up then
    bool waits;
    Answered answered;
  };
  struct ChannelExchange {
    std::atomic<int> depth{0};             // the holder's recursion depth
    std::atomic<std::thread::id> owner{};  // the holder
    std::atomic<bool> mainHolds{false};    // the holder is the main thread
    int mainPassDepth = 0;                 // main thread: its pass depth when it took the channel
    std::deque<HeldCommand> held;          // main thread
    std::atomic<int> heldCount{0};
    std::atomic<bool> drainPosted{false};
    std::deque<UnansweredCommand> unanswered;     // oldest first; under unansweredMutex_
  };

  TQuillmarCoreService& service_;
  ChannelSet& channels_;
  std::shared_ptr<const WaitTimeBase> timeBase_;
  int passDepth_ = 0;  // main thread: Pass calls under way
  std::array<ChannelExchange, 256> exchanges_;
  std::mutex unansweredMutex_;
  std::uint64_t nextId_ = 0;  // under unansweredMutex_
};

}  // namespace core
