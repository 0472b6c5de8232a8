// The main of the benchmarks that need a Qt application (event loops, timers,
// sockets, widgets): the application first, then Google Benchmark.
#include <benchmark/benchmark.h>

#ifdef QUILLMAR_BENCH_WIDGETS
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include "bench/BenchFailure.h"
#include "core/text/LocalTimeZone.h"

int main(int argc, char** argv) {
  core::PinLocalTimeZone();  // as the service does
#ifdef QUILLMAR_BENCH_WIDGETS
  // Windows are painted without a display unless one is asked for.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
#else
  QCoreApplication app(argc, argv);
#endif
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return quillmar::bench::ExitStatus();
}
