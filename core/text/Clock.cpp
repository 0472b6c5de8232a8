#include "core/text/Clock.h"

#include <atomic>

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

const Clock& CurrentClock() {
  const Clock* clock = currentClock.load(std::memory_order_acquire);
  return clock ? *clock : kSystemClock;
}

const Clock* SetCurrentClock(const Clock* clock) {
  return currentClock.exchange(clock, std::memory_order_acq_rel);
}

}  // namespace core
