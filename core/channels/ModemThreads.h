#pragma once

#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>

namespace core {

class ChannelSet;
class TQuillmarCoreService;

// The initialisation of a newly opened channel's modem, in a thread of its
// own: the steps of kInitSteps for a GSM modem, or the one string of a line
// modem. It ends by itself; told to terminate, it stops after the current
// command without its summary row.
class TModemInitThread : public QThread {
 public:
  TModemInitThread(TQuillmarCoreService& service, ChannelSet& channels, int port);

  int Port() const { return FPort; }

  // The run as a plain call (the thread's run() calls it).
  void InitializeModem();

 protected:
  void run() override { InitializeModem(); }

 private:
  void RunStep();
  // Until the rows queued so far are committed; false when cut short.
  bool WaitForStoredRows();
  void LineModem();
  // ESC before the first step: a modem left in SMS text input comes back.
  void LeaveInputState();

  TQuillmarCoreService& service_;
  ChannelSet& channels_;
  std::uint8_t FPort;
  std::uint8_t FStep = 0;
  QString FErrorText;
};

// The presence probe of a channel with Verify_Modem: one "AT"; no answer is
// reported to the root phone and with a sound. The channel stays open.
class TModemVerifyThread : public QThread {
 public:
  TModemVerifyThread(TQuillmarCoreService& service, ChannelSet& channels, int port);

  int Port() const { return FPort; }
  void VerifyModem();

 protected:
  void run() override { VerifyModem(); }

 private:
  TQuillmarCoreService& service_;
  ChannelSet& channels_;
  std::uint8_t FPort;
};

}  // namespace core
