#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <functional>
#include <memory>

#include "core/channels/AtEngine.h"
#include "core/channels/ModemChannel.h"
#include "core/channels/ModemLineParser.h"

class QTimer;

namespace platform {
class Registry;
class SoundPlayer;
}

namespace core {

class TQuillmarCoreService;

// The serial channels of the service: channel N is serial port "COM" + N
// (1 .. 255), registered by the channel key PORTS\ComPortN. The set opens
// registered ports, initialises their modems, probes them and closes them
// when their key or their port goes away, checking every channel every 30 s.
// A port that fails (hang-up, unplugged modem) closes its channel at once;
// while the SearchPort timer runs, the channel is then looked for every
// second and reopened as soon as its port is back.
//
// Lives in the main thread, which runs every serial event, timer and check.
// CloseChannel and PlaySoundFile may also be called from the channel threads
// (they hand the work to the main thread).
class ChannelSet : public QObject {
 public:
  static constexpr int kFirstChannel = 1;
  static constexpr int kLastChannel = 255;

  explicit ChannelSet(TQuillmarCoreService& service, QObject* parent = nullptr);
  // Tells running channel threads to terminate and waits for them (letting
  // the main thread serve them meanwhile); closes open ports without "AT&F".
  ~ChannelSet() override;

  // Sets up and opens channel N from its key. False when it was open already
  // or when the set-up failed (Log row "Ошибка открытия порта"); a failed
  // opening releases what it had created, so the next check tries again.
  bool OpenChannel(int N);
  // "AT&F" with a 5 s wait, then closes and frees the channel's objects and
  // logs "Порт N закрыт". Nothing when it is not open. Any thread.
  void CloseChannel(int N);
  // One supervision step: key and port presence, opening with the
  // initialisation, presence probe.
  void CheckChannel(int N);
  // The SearchPort tick: the ports present into FPortList, then every channel
  // checked in ascending order.
  void SearchPortTimer();
  // Bin_Dir/SOUND/<fileName>, asynchronously; a missing file is silence. Any thread.
  void PlaySoundFile(const QString& fileName);

  // Service start: every channel's result and call flags cleared.
  void ResetChannelState();
  // Service start / stop: the SearchPort timer (first tick after 100 ms, then
  // every 30 s); the stop also ends the looking for failed ports.
  void StartSearchPort();
  void StopSearchPort();
  // Service stop: CloseChannel for every channel whose key exists.
  void CloseRegisteredChannels();

  ModemChannel& Channel(int N) { return channels_[std::size_t(N)]; }
  const ModemChannel& Channel(int N) const { return channels_[std::size_t(N)]; }
  bool IsOpen(int N) const { return Channel(N).IsOpen(); }
  AtEngine& Engine() { return engine_; }
  ModemLineParser& LineParser() { return parser_; }
  const QStringList& FPortList() const { return portList_; }
  QTimer* SearchPort() const { return searchPort_; }

  // Waits (serving the main thread's events) until no initialisation or
  // probe thread is alive any more; false when `timeoutMs` passed first.
  bool WaitForChannelThreads(int timeoutMs);

  // For tests: the SearchPort intervals, the time base of every wait, and
  // where the sounds go (default: the platform's player).
  void SetSearchPortIntervals(std::chrono::milliseconds first, std::chrono::milliseconds period);
  void SetTimeBase(std::shared_ptr<const WaitTimeBase> timeBase) { engine_.SetTimeBase(std::move(timeBase)); }
  void SetSoundSink(std::function<void(const QString& path)> sink);

 private:
  platform::Registry& Registry();
  bool KeyExists(int N);
  void DeleteKey(int N);
  bool SetUpChannel(int N);
  void ReleaseChannel(ModemChannel& channel);
  void OnReceived(int N, const QByteArray& bytes);
  void OnPortFailed(int N, const platform::SerialPort* port, const QString& reason);
  void ReplugTimer();
  void StartInitThread(int N);
  void StartVerifyThread(int N);
  void JoinThread(QThread* thread);

  TQuillmarCoreService& service_;
  std::array<ModemChannel, kLastChannel + 1> channels_;  // element 0 is never used
  AtEngine engine_;
  ModemLineParser parser_;
  QStringList portList_;
  QTimer* searchPort_ = nullptr;
  std::chrono::milliseconds searchFirst_{100};
  std::chrono::milliseconds searchPeriod_{30000};
  bool searching_ = false;  // a check that waits may let the next tick in
  QTimer* replug_ = nullptr;
  std::array<bool, kLastChannel + 1> awaitingPort_{};  // closed by a failed port, not reopened yet
  std::unique_ptr<platform::Registry> registry_;  // main thread
  platform::SoundPlayer* player_ = nullptr;
  std::function<void(const QString&)> soundSink_;
};

}  // namespace core
