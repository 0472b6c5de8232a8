#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <chrono>
#include <optional>

namespace core {
class ChannelSet;
class TQuillmarCoreService;
}  // namespace core

namespace core::sending {

// The SMS sender of the channels: one SMS written to a channel's modem in
// text or PDU mode, the channel's send timer (no +CMGS in time: the row is
// queued again, and failed at the third expiry on that channel) and its
// connect timer, and the hang-up of a data call. Main thread.
//
// One sender per channel set, a child of it: Of() finds or makes it, so the
// channels' timers reach it whether or not the send queue runs.
class SmsSender : public QObject {
 public:
  struct Timing {
    std::chrono::milliseconds SendTimeout{15000};   // the send timer
    std::chrono::milliseconds HangUpGuard{2000};    // silence before "+++"
    std::chrono::milliseconds HangUpEscape{3000};   // silence after "+++", before ATH
  };

  static SmsSender& Of(TQuillmarCoreService& service, ChannelSet& channels);

  // Writes one SMS (text of at most 160 sendable characters) to channel N:
  // AT+CMGS, the prompt, the text or PDU, CTRL-Z, and the Log row of the
  // transmission. The text goes out only after the modem's ">" prompt: without
  // it ESC cancels whatever the modem may still be waiting for, and the send
  // timer decides later. The channel stays held until the send's final
  // result (+CMGS and OK, or an error) or the send time-out, the main thread
  // running its events meanwhile. False when nothing was handed to the modem
  // (no prompt, a closed port, a text that cannot be encoded).
  bool SendSms(const QString& phone, const QString& text, int N);

  // Starts the send timer of N with the configured time-out.
  void StartSendTimer(int N);

  // The handlers of the channel's send timer and connect timer. An expiry
  // acts on the row the channel was sending (FSendNmbr) and forgets it.
  void WaitSendTimeout(int N);
  void WaitConnectTimeout(int N);

  // Channel N was closed: its row still in the modem (status 1) is queued
  // again with a Log row, since no confirmation can come for it any more.
  void ChannelClosed(int N);

  // Ends the data call of N: "+++" in silence, then ATH. Does not block the
  // main thread: the silences are timers. The Log row follows the ATH.
  void HangUpDataCall(int N);

  // A hang-up of N is under way (the channel is not free for an SMS then:
  // its modem is still in data mode until ATH).
  bool HangingUp(int N) const { return N >= 0 && N < 256 && hangingUp_[N]; }

  void SetTiming(Timing timing) { timing_ = timing; }
  const Timing& timing() const { return timing_; }

 private:
  SmsSender(TQuillmarCoreService& service, ChannelSet& channels);
  void Trace(int N, const QString& text);
  // Holds the caller (and so the channel's exchange) until the send's final
  // result is in `result` or `within` has passed.
  void AwaitFinalResult(int N, const std::optional<bool>& result, std::chrono::milliseconds within);

  TQuillmarCoreService& service_;
  ChannelSet& channels_;
  Timing timing_;
  bool hangingUp_[256] = {};
  // When the wait for the last send's result began, until its timer starts.
  std::array<std::optional<std::chrono::steady_clock::time_point>, 256> awaitStart_{};
};

}  // namespace core::sending
