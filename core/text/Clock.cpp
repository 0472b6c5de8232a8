#include "core/text/Clock.h"

#include <atomic>
#include <chrono>
#include <cmath>

namespace core {

namespace {

const SystemClock kSystemClock;
std::atomic<const Clock*> currentClock{nullptr};

}  // namespace

QDateTime SystemClock::Now() const { return QDateTime::currentDateTime(); }

TestClock::TestClock(const QDateTime& start) : now_(start) {}

QDateTime TestClock::Now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void TestClock::Set(const QDateTime& now) {
  std::lock_guard lock(mutex_);
  now_ = now;
}

void TestClock::AdvanceMs(qint64 ms) {
  std::lock_guard lock(mutex_);
  now_ = now_.addMSecs(ms);
}

namespace {

qint64 MonotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

ShiftedClock::ShiftedClock(const QDateTime& start, double rate)
    : start_(start), rate_(rate > 0 ? rate : 1.0), originNs_(MonotonicNs()) {}

QDateTime ShiftedClock::Now() const {
  const double elapsedMs = double(MonotonicNs() - originNs_) / 1e6;
  return start_.addMSecs(qint64(std::llround(elapsedMs * rate_)));
}

const Clock& CurrentClock() {
  const Clock* clock = currentClock.load(std::memory_order_acquire);
  return clock ? *clock : kSystemClock;
}

const Clock* SetCurrentClock(const Clock* clock) {
  return currentClock.exchange(clock, std::memory_order_acq_rel);
}

}  // namespace core
