// The core service at rest: started on a machine root of its own with the
// embedded tables and no channels, then left alone. Reports the CPU share of
// one core and the peak resident memory, both from the kernel's accounting of
// the process (/proc/<pid>/stat and /proc/<pid>/status).
//
// QUILLMAR_IDLE_SECONDS sets how long it is watched (default 60).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include "platform/service/ServiceController.h"

namespace {

// utime + stime in clock ticks.
double CpuSeconds(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray text = stat.readAll();
  // Fields after the command name, which is in parentheses and may hold blanks.
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return -1;
  return (fields[11].toDouble() + fields[12].toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

double StatusKiB(qint64 pid, const char* key) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toDouble();
  return -1;
}

void BM_CoreIdle(benchmark::State& state) {
  const int seconds = qEnvironmentVariableIsSet("QUILLMAR_IDLE_SECONDS")
                          ? qEnvironmentVariableIntValue("QUILLMAR_IDLE_SECONDS")
                          : 60;
  QTemporaryDir root;
  for (auto _ : state) {
    QProcess core;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILLMAR_ROOT"), root.path());
    core.setProcessEnvironment(env);
    core.start(QStringLiteral(CORE_QUILLMAR_PATH), {});
    if (!core.waitForStarted(5000)) {
      state.SkipWithError("CoreQuillmar did not start");
      return;
    }
    QProcess install;
    install.setProcessEnvironment(env);
    install.start(QStringLiteral(CORE_QUILLMAR_PATH), {QStringLiteral("--install")});
    install.waitForFinished(5000);
    auto controller = platform::ServiceController::Open(QStringLiteral("QuillmarCoreService"), root.path());
    QDeadlineTimer running(20000);
    while (controller && controller->QueryState() != platform::ServiceState::Running && !running.hasExpired())
      QThread::msleep(50);
    if (!controller || controller->QueryState() != platform::ServiceState::Running) {
      state.SkipWithError("CoreQuillmar did not reach running");
      return;
    }
    QThread::sleep(1);  // let the start settle
    const qint64 pid = core.processId();
    const double cpuBefore = CpuSeconds(pid);
    QThread::sleep(seconds);
    const double cpuAfter = CpuSeconds(pid);
    state.SetIterationTime(seconds);
    state.counters["cpu_percent_of_one_core"] = 100.0 * (cpuAfter - cpuBefore) / seconds;
    state.counters["rss_MiB"] = StatusKiB(pid, "VmRSS:") / 1024.0;
    state.counters["peak_rss_MiB"] = StatusKiB(pid, "VmHWM:") / 1024.0;
    state.counters["watched_s"] = seconds;
    controller->Stop();
    core.waitForFinished(10000);
  }
}

BENCHMARK(BM_CoreIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
