#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

namespace desk {

// A timer of the desk's windows (the status bar's, the pop-up's, the
// connect timer): started, stopped, firing onTimeout in the main thread.
class DeskTimer {
 public:
  virtual ~DeskTimer() = default;
  virtual void Start() = 0;  // (re)starts the interval from now
  virtual void Stop() = 0;
  virtual bool IsActive() const = 0;
  virtual int Interval() const = 0;
  std::function<void()> onTimeout;
};

// Where the desk's timers come from: Qt's in the program, a manual one in
// tests, so that a 5 s or 7 s rule runs without waiting.
class TimeBase {
 public:
  virtual ~TimeBase() = default;
  virtual std::unique_ptr<DeskTimer> MakeTimer(int intervalMs, bool singleShot) = 0;
};

class QtTimeBase final : public TimeBase {
 public:
  std::unique_ptr<DeskTimer> MakeTimer(int intervalMs, bool singleShot) override;
};

// Time moves only when the test says so; every timer due on the way fires,
// in the order of its due time.
class ManualTimeBase final : public TimeBase {
 public:
  ManualTimeBase();
  ~ManualTimeBase() override;
  std::unique_ptr<DeskTimer> MakeTimer(int intervalMs, bool singleShot) override;
  void AdvanceMs(qint64 ms);
  qint64 NowMs() const { return now_; }

 private:
  class Timer;
  friend class Timer;
  qint64 now_ = 0;
  std::shared_ptr<std::vector<Timer*>> timers_;
};

}  // namespace desk
