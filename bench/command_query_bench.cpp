// A QUERY of one abonent over 30 daily archives of 50,000 Receive rows each
// (1 row in 100 of that abonent) and the live table: the time from queuing
// the Manage row to its Response row, and the longest gap between two ticks
// of a 5 ms timer of the main thread meanwhile (what the channels would
// wait). Smaller runs: QUILLMAR_BENCH_QUERY_ROWS, QUILLMAR_BENCH_QUERY_DAYS.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "core/commands/CommandHost.h"
#include "core/commands/CommandThread.h"
#include "core/tables/CodedValues.h"
#include "core/tables/Schema.h"
#include "core/tables/SharedTables.h"
#include "core/text/Clock.h"
#include "platform/archive/Archive.h"

namespace {

const QString kPhone = "+380501234567";

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

class BenchHost : public core::commands::CommandHost {
 public:
  explicit BenchHost(const QString& root) : root_(root) {
    QDir().mkpath(root + "/DATA");
    tables_.OpenTables(root + "/DATA");
  }
  core::SharedTables& Tables() override { return tables_; }
  void WriteLogMessage(int type, const QString& phone, int port, const QString& message,
                       const QString& detail) override {
    core::LogRow row{QDate::currentDate(), QTime::currentTime(), phone == "0" ? QString() : phone,
                     port ? std::optional<int>(port) : std::nullopt, type, message, detail};
    tables_.AppendLogRow(row);
  }
  QString ArchiveDir() const override { return root_ + "/ARHIV"; }
  QString LastLogDay() const override { return lastLogDay; }
  bool ArchiveBusy() const override { return false; }
  bool ChannelOpen(int) override { return false; }
  void CloseChannel(int) override {}
  void CheckChannel(int) override {}
  void StopService() override {}

  QString lastLogDay;

 private:
  QString root_;
  core::SharedTables tables_;
};

QList<core::ReceiveRow> DayRows(const QDate& day, int rows) {
  QList<core::ReceiveRow> out;
  out.reserve(rows);
  const QString ddmmyy = day.toString("ddMMyy");
  for (int i = 0; i < rows; ++i) {
    const QString phone = i % 100 == 0 ? kPhone : QString("+3805%1").arg(1000000 + i % 5000, 8, 10, QChar('0'));
    const QTime t = QTime(0, 0).addSecs(i * 86399LL / rows);
    out.append({day, t, phone, "250990000000001", 1, core::mcGps,
                QString("#1#04#01#%1,%2,4630.1234,N,03044.5678,E,12.5,270#2#03#02#10.0.%3.%4")
                    .arg(ddmmyy, t.toString("HHmmss"))
                    .arg(i % 250)
                    .arg(i % 200),
                core::kOtherSms});
  }
  return out;
}

struct Fixture {
  QTemporaryDir root;
  int days = EnvInt("QUILLMAR_BENCH_QUERY_DAYS", 30);
  int rows = EnvInt("QUILLMAR_BENCH_QUERY_ROWS", 50000);
  QDate first = QDate(2024, 3, 1);
  QDate today = first.addDays(days);
  std::unique_ptr<BenchHost> host;
  std::unique_ptr<core::commands::CommandQueue> queue;

  Fixture() {
    QElapsedTimer timer;
    timer.start();
    // One day's Receive table as the archiver snapshots it, then one genuine
    // archive per day (the rows carry the first day's date; the query's
    // window covers them all the same).
    const QString work = root.filePath("work"), archives = root.filePath("ARHIV");
    QDir().mkpath(work);
    QDir().mkpath(archives);
    {
      platform::Table receive(platform::Database::Sqlite(work), core::SharedTableDef(core::kReceiveTable));
      receive.Create();
      receive.Open();
      receive.Lock();
      for (const core::ReceiveRow& r : DayRows(first, rows))
        receive.Append({{"DateEvent", r.dateEvent}, {"TimeEvent", r.timeEvent}, {"Phone", r.phone},
                        {"IMSI", r.imsi}, {"Port", r.port}, {"ClassMessage", r.classMessage},
                        {"Message", r.message}, {"Other", r.other}});
      receive.Unlock();
      QDir().mkpath(work + "/stage");
      receive.SnapshotTo(work + "/stage/Receive.db");
    }
    const QString firstArchive = archives + "/" + first.toString("yyyyMMdd") + ".lzh";
    platform::WriteArchive(firstArchive, {work + "/stage/Receive.db"});
    for (int d = 1; d < days; ++d)
      QFile::copy(firstArchive, archives + "/" + first.addDays(d).toString("yyyyMMdd") + ".lzh");

    host = std::make_unique<BenchHost>(root.path());
    host->lastLogDay = today.toString("MM/dd/yyyy");
    host->Tables().UserTable().Append({{"Phone", kPhone}, {"IMSI", "250991234567890"}, {"Manage", true}});
    for (const core::ReceiveRow& r : DayRows(today, 2000)) host->Tables().AppendReceiveRow(r);
    queue = std::make_unique<core::commands::CommandQueue>(*host);
    queue->Start({std::chrono::milliseconds(0), std::chrono::milliseconds(100)});
    std::printf("setup: %d archives of %d Receive rows in %.1f s\n", days, rows, timer.elapsed() / 1000.0);
  }
};

void BM_QueryOverDailyArchives(benchmark::State& state) {
  static Fixture f;
  const QString command = QString("COMMAND: QUERY,0,BENCH,%1,4,%2,00:00:00,%3,23:59:59")
                              .arg(kPhone, f.first.toString("MM/dd/yyyy"), f.today.toString("MM/dd/yyyy"));
  qint64 maxGapMs = 0;
  qint64 lastLength = 0;
  for (auto _ : state) {
    platform::Table& response = f.host->Tables().ResponseTable();
    const int before = response.RecordCount();
    QElapsedTimer gap;
    gap.start();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      maxGapMs = std::max(maxGapMs, gap.restart());
    });
    tick.start(5);
    QElapsedTimer elapsed;
    elapsed.start();
    f.host->Tables().CommandTable().Append({{"Command", command}, {"CommandStatus", core::csNew}});
    QDeadlineTimer deadline(10 * 60 * 1000);
    while (response.RecordCount() == before && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    tick.stop();
    state.SetIterationTime(elapsed.elapsed() / 1000.0);
    response.Last();
    lastLength = response.Value("Message").toString().size();
    std::printf("query over %d archives: Response row after %lld ms (goal < 1000; answer %lld characters, "
                "longest main-thread gap %lld ms)\n",
                f.days, static_cast<long long>(elapsed.elapsed()), static_cast<long long>(lastLength),
                static_cast<long long>(maxGapMs));
  }
  state.counters["archives"] = f.days;
  state.counters["rows_per_archive"] = f.rows;
  state.counters["answer_chars"] = static_cast<double>(lastLength);
  state.counters["max_main_gap_ms"] = static_cast<double>(maxGapMs);
}
BENCHMARK(BM_QueryOverDailyArchives)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
