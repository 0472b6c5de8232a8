#pragma once

#include <QtGlobal>

namespace unitsim {

// A small deterministic generator (splitmix64). Its own mapping to ranges
// keeps a seed's sequence the same on every standard library.
class Random {
 public:
  explicit Random(quint64 seed = 0) : state_(seed) {}

  quint64 next() {
    quint64 z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi], both included.
  qint64 between(qint64 lo, qint64 hi) {
    const quint64 span = quint64(hi - lo) + 1;
    return lo + qint64(span == 0 ? next() : next() % span);
  }
  // Uniform in [lo, hi).
  double real(double lo, double hi) { return lo + (hi - lo) * double(next() >> 11) * 0x1.0p-53; }

 private:
  quint64 state_;
};

}  // namespace unitsim
