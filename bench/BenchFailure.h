#pragma once

// A benchmark whose figures would lie (a message lost or stored twice, a
// phase that did not finish) fails the whole program, not only its row:
// Fail() marks it, and the mains return non-zero when anything was marked.
// A benchmark that cannot run here (no PostgreSQL server) only skips.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>

namespace quillmar::bench {

inline std::atomic<int>& Failures() {
  static std::atomic<int> failures{0};
  return failures;
}

inline void Fail(benchmark::State& state, const char* why) {
  ++Failures();
  std::fprintf(stderr, "benchmark failed: %s\n", why);
  state.SkipWithError(why);
}

// The exit status of a benchmark program.
inline int ExitStatus() { return Failures() > 0 ? 1 : 0; }

}  // namespace quillmar::bench
