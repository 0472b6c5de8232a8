#pragma once

#include <chrono>

namespace core {

// The time base of the channels' waits and pauses. Every wait of the AT
// engine counts passes of 20 ms and every pause steps of 100 ms; a pass
// lasts what the time base makes of those 20 ms, so a test can run a 9 s
// silent-modem initialisation in a second without changing any count.
class WaitTimeBase {
 public:
  virtual ~WaitTimeBase() = default;
  // The real time that stands for `nominal`.
  virtual std::chrono::microseconds Length(std::chrono::milliseconds nominal) const { return nominal; }
  // Sleeps that time.
  void Sleep(std::chrono::milliseconds nominal) const;
};

// Every nominal interval divided by `divisor` (at least 1).
class ScaledTimeBase final : public WaitTimeBase {
 public:
  explicit ScaledTimeBase(int divisor) : divisor_(divisor < 1 ? 1 : divisor) {}
  std::chrono::microseconds Length(std::chrono::milliseconds nominal) const override;

 private:
  int divisor_;
};

}  // namespace core
