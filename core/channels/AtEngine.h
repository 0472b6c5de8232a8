#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "core/channels/WaitTimeBase.h"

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
// earlier command cannot end the wait of this one. Commands without a wait
// (the line parser's ATA, AT+CMGR=...) are single writes that do not queue.
class AtEngine {
 public:
  AtEngine(TQuillmarCoreService& service, ChannelSet& channels);

  // Send_Delay pause, trace, Log row "Передача команды" (not for a bare
  // "AT"), `text` + CR written in one piece; with a wait, its result. False
  // when the port is closed or refuses the write.
  bool SendModemCommand(const QString& text, int waitSeconds, int N);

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
  // was told to terminate before it got the channel.
  std::unique_lock<std::recursive_mutex> AcquireExchange(int N);

  void SetTimeBase(std::shared_ptr<const WaitTimeBase> timeBase);
  const WaitTimeBase& TimeBase() const { return *timeBase_; }

  // The calling thread was told to terminate.
  static bool Interrupted();

  static QString TraceLogName(int N);

 private:
  // `flag` consumes the flag, `raised` only looks at it.
  template <typename Flag, typename Raised>
  bool WaitFlag(int seconds, int N, Flag flag, Raised raised);

  TQuillmarCoreService& service_;
  ChannelSet& channels_;
  std::shared_ptr<const WaitTimeBase> timeBase_;
};

}  // namespace core
