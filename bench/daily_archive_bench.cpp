// Seconds for one daily archive of 50,000 Receive rows on SQLite, for each
// Clear_Base: the copy of the six tables, the LHA archive and its read-back,
// and the clearing under the same locks.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

#include "core/archive/ArchiveHost.h"
#include "core/archive/DailyArchive.h"
#include "core/config/CoreSettings.h"
#include "core/tables/CodedValues.h"
#include "core/tables/SharedTables.h"
#include "core/text/Clock.h"
#include "core/text/DateTimeText.h"

namespace {

constexpr int kRows = 50000;

class BenchHost final : public core::ArchiveHost {
 public:
  BenchHost(core::SharedTables& tables, core::CoreSetting& setting) : tables_(tables), setting_(setting) {}
  core::SharedTables& Tables() override { return tables_; }
  const core::CoreSetting& Setting() const override { return setting_; }
  void WriteLogMessage(int, const QString&, int, const QString&, const QString&) override {}
  void NotifyRootPhone(const QString&) override {}
  std::atomic<bool>& ArchiveBusy() override { return busy_; }
  QString MachineRoot() const override { return setting_.Bin_Dir; }
  void EventLog(const QString&, platform::EventType) override {}

 private:
  core::SharedTables& tables_;
  core::CoreSetting& setting_;
  std::atomic<bool> busy_{false};
};

void BM_DailyArchive50kReceive(benchmark::State& state) {
  const int clearBase = static_cast<int>(state.range(0));
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir root;
    core::CoreSetting setting;
    setting.Bin_Dir = root.path();
    setting.Data_Dir = root.filePath("DATA");
    setting.Arhiv_Dir = root.filePath("ARHIV");
    setting.Arhiv_Base = 1;
    setting.Clear_Base = static_cast<std::uint8_t>(clearBase);
    QDir().mkpath(setting.Data_Dir);
    QDir().mkpath(setting.Arhiv_Dir);
    core::SharedTables tables;
    tables.OpenTables(setting.Data_Dir);
    const QDateTime now = core::CurrentClock().Now();
    tables.ReceiveTable().Lock();
    for (int i = 0; i < kRows; ++i)
      tables.AppendReceiveRow({now.date(), now.time(), "+380501112233", "255011234567890", 3, core::mcGps,
                               QStringLiteral("#1#04#00#5026.%1,N,03030.5678,E,0.0,0").arg(i, 4, 10, QLatin1Char('0')),
                               "SMS CANNEL"});
    tables.ReceiveTable().Unlock();
    BenchHost host(tables, setting);
    core::DailyArchive archive(host);
    archive.SetLastLogDay(core::DateText(now.date()));
    state.ResumeTiming();

    QElapsedTimer timer;
    timer.start();
    const auto outcome = archive.ArchiveDatabase();
    seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (outcome != core::DailyArchive::Outcome::Archived)
      state.SkipWithError(archive.LastError().toStdString().c_str());
  }
  state.counters["seconds"] = seconds;
  std::printf("daily archive of %d Receive rows, Clear_Base %d: %.2f s\n", kRows, clearBase, seconds);
}

BENCHMARK(BM_DailyArchive50kReceive)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
