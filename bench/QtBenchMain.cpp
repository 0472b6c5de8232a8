// The main of the benchmarks that need a Qt application (event loops, timers,
// sockets): the application first, then Google Benchmark.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "bench/BenchFailure.h"
#include "core/text/LocalTimeZone.h"

int main(int argc, char** argv) {
  core::PinLocalTimeZone();  // as the service does
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return quillmar::bench::ExitStatus();
}
