#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "core/channels/ChannelState.h"
#include "platform/serial/PacketSplitter.h"
#include "platform/serial/SerialPort.h"

class QTimer;

namespace core {

class TModemInitThread;
class TModemVerifyThread;

// The state of one channel (one serial port with its modem). The objects
// (port, splitters, timers) belong to the main thread and exist while the
// channel is open; the flags are shared with the channel's threads.
class ModemChannel {
 public:
  ModemChannel();
  ~ModemChannel();
  ModemChannel(const ModemChannel&) = delete;
  ModemChannel& operator=(const ModemChannel&) = delete;

  int Number() const { return number_; }
  bool IsOpen() const;

  // The port for writing from any thread (null when the channel is closed).
  // The copy keeps the object alive while a write is under way; a closed
  // port refuses the write.
  std::shared_ptr<platform::SerialPort> Port() const;

  // The channel values of the last opening (a copy: any thread).
  ModemSetting modem_setting() const;
  void SetModemSetting(const ModemSetting& setting);

  // The send and connect timers, null while the channel is closed. Their
  // handlers are the send and connect time-outs of the SMS sender.
  QTimer* WaitSendTimer() const { return FWaitSendTimer.get(); }
  QTimer* WaitConnectTimer() const { return FWaitConnectTimer.get(); }

  // Set while the channel's initialisation / presence probe runs; cleared
  // by the run itself at its end.
  bool InitRunning() const { return FInitThread.load() != nullptr; }
  bool VerifyRunning() const { return FVerifyThread.load() != nullptr; }

  // One command-and-wait exchange at a time on this channel: whoever holds
  // it has written the command it is waiting for. Recursive, so that the main
  // thread can run a nested exchange from inside its own wait.
  std::recursive_mutex& Exchange() { return exchange_; }

  std::uint8_t FSendRetries = 0;  // main thread
  // The Send row (Nmbr) handed to this modem and awaiting its +CMGS; main
  // thread. Only this row is confirmed, expired or re-queued for the channel:
  // a row left in status 1 by an earlier opening is never paired with a
  // later confirmation.
  std::optional<int> FSendNmbr;
  PortMessage port_message;
  SmsInfo sms_info;
  CallInfo call_info;

 private:
  friend class ChannelSet;
  friend class TModemInitThread;
  friend class TModemVerifyThread;

  int number_ = 0;
  bool closing_ = false;  // CloseChannel is waiting for its "AT&F" (main thread)

  mutable std::mutex portMutex_;  // guards the FComPort pointer (not the port)
  std::shared_ptr<platform::SerialPort> FComPort;
  std::optional<platform::PacketSplitter> FLinePacket;
  std::optional<platform::PacketSplitter> FPromptPacket;
  std::unique_ptr<QTimer> FWaitSendTimer;
  std::unique_ptr<QTimer> FWaitConnectTimer;

  mutable std::mutex settingMutex_;
  ModemSetting setting_;

  // The reference the run clears, and the object that the main thread
  // joins and frees after the run (the run cannot free itself while its
  // Log rows still go through the main thread).
  std::atomic<TModemInitThread*> FInitThread{nullptr};
  std::atomic<TModemVerifyThread*> FVerifyThread{nullptr};
  std::unique_ptr<TModemInitThread> initRun_;
  std::unique_ptr<TModemVerifyThread> verifyRun_;

  std::recursive_mutex exchange_;
};

}  // namespace core
