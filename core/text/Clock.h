#pragma once

#include <QDateTime>

#include <mutex>

namespace core {

// Where "now" comes from. Everything that stamps a row, names an archive or
// checks a time-out asks the current clock, so that tests can run a midnight
// or a 30 s check without waiting for it.
class Clock {
 public:
  virtual ~Clock() = default;
  // Local date and time.
  virtual QDateTime Now() const = 0;
};

// The machine's clock (local time).
class SystemClock final : public Clock {
 public:
  QDateTime Now() const override;
};

// A clock that stands still until a test sets or advances it. Safe to read
// and to move from several threads.
class TestClock final : public Clock {
 public:
  explicit TestClock(const QDateTime& start);

  QDateTime Now() const override;
  void Set(const QDateTime& now);
  void AdvanceMs(qint64 ms);
  void AdvanceSecs(qint64 secs) { AdvanceMs(secs * 1000); }

 private:
  mutable std::mutex mutex_;
  QDateTime now_;
};

// A clock that runs from a given start at `rate` times the speed of the
// machine's monotonic clock: a whole process (the executable under a
// scenario) can live through a midnight or an hour in a few minutes while
// its timers run in real time. Safe to read from several threads.
class ShiftedClock final : public Clock {
 public:
  explicit ShiftedClock(const QDateTime& start, double rate = 1.0);

  QDateTime Now() const override;
  double Rate() const { return rate_; }

 private:
  QDateTime start_;
  double rate_;
  qint64 originNs_;  // the monotonic clock at construction
};

// The process-wide clock: the system clock unless a test installed another.
// Reading it is safe from any thread.
const Clock& CurrentClock();

// Installs `clock` as the process-wide clock (nullptr: back to the system
// clock) and returns the one installed before. The caller keeps `clock` alive
// while it is installed.
const Clock* SetCurrentClock(const Clock* clock);

// Installs a clock for the lifetime of a scope and puts the previous one back.
class ScopedClock {
 public:
  explicit ScopedClock(const Clock& clock) : previous_(SetCurrentClock(&clock)) {}
  ~ScopedClock() { SetCurrentClock(previous_); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  const Clock* previous_;
};

}  // namespace core
