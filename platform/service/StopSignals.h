#pragma once

#include <QSocketNotifier>

#include <functional>
#include <memory>
#include <signal.h>

namespace platform {

// Turns SIGTERM and SIGINT into a call of `onSignal` on the thread that made
// the watcher (through a pipe the handler writes to, the one thing a handler
// may safely do). The previous handlers come back when it is destroyed. One
// watcher at a time per process.
class StopSignalWatcher {
 public:
  explicit StopSignalWatcher(std::function<void(int signalNumber)> onSignal);
  StopSignalWatcher(const StopSignalWatcher&) = delete;
  StopSignalWatcher& operator=(const StopSignalWatcher&) = delete;
  ~StopSignalWatcher();

  bool Installed() const { return notifier_ != nullptr; }

 private:
  void Drain();

  std::function<void(int)> onSignal_;
  std::unique_ptr<QSocketNotifier> notifier_;
  struct sigaction oldTerm_ {};
  struct sigaction oldInt_ {};
};

}  // namespace platform
