// The desk's processing on its local tables (SQLite files, and PostgreSQL
// when QUILLMAR_TEST_PG names a server), with 1,000,000 Receive rows of 2,000
// phones, 1,000 of them the desk's abonents:
//  - PollIdle: one poll of the five watched tables with no new row (goal
//    < 10 ms);
//  - Subscribe: the 1,000 abonents read from Users and subscribed on the five
//    tables, their positions placed (goal < 1 s);
//  - HandOn: 20,000 new rows of the abonents (and as many of other phones)
//    found and handed on by one poll; rows_per_s counts the handed rows
//    (goal >= 20,000).
// Goals missed fail the program, as lost or doubled rows do.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <memory>

#include "bench/BenchFailure.h"
#include "bench/EngineStores.h"
#include "core/tables/Schema.h"
#include "core/tables/SharedTables.h"
#include "core/text/LocalTimeZone.h"
#include "desk/processing/data/LocalDataSource.h"
#include "desk/processing/data/NewRowTracker.h"
#include "platform/tables/Connection.h"
#include "platform/tables/Table.h"

namespace {

using namespace desk;
using quillmar::bench::Fail;

constexpr int kRows = 1'000'000;
constexpr int kPhones = 2'000;  // the even ones are abonents
constexpr int kAbonents = kPhones / 2;
constexpr int kNewRows = 20'000;  // of the abonents, per HandOn round

// The tables of one engine, filled once for all the benchmarks.
class Store {
 public:
  explicit Store(QString connection) : connection_(std::move(connection)) {
    core::SharedTables tables(connection_);
    tables.OpenTables(dir_.path());
    tables.ReceiveTable().Append({{"Phone", "+380500000000"}, {"IMSI", "250010000000001"}, {"Port", 2},
                                  {"ClassMessage", 4}, {"Message", "#1#4#0#0"}, {"Other", "SMS CANNEL"}});
    tables.CloseTables();
    db_ = platform::ChooseDatabase(connection_, dir_.path());
    // Users in one statement, the phones of the Receive rows as below.
    platform::detail::Connection c(db_, QStringLiteral("Users"), QStringLiteral("fill"), false);
    c.Run(Series(kAbonents, QStringLiteral("INSERT INTO \"Users\" (\"Phone\", \"IMSI\", \"Manage\") "
                                           "SELECT %1, 'imsi' || i, %2 FROM %3")
                                .arg(PhoneOf(QStringLiteral("2 * (i - 1)")), Sqlite() ? "1" : "true", QStringLiteral("%1"))),
          QStringLiteral("fill"));
    AddReceiveRows(kRows - 1, 1);
  }

  const platform::Database& Db() const { return db_; }
  bool Sqlite() const { return connection_.isEmpty(); }

  // `count` rows numbered after the present ones, of the phones from every
  // phone (`step` 1) or every other one (`step` 2: the abonents' only).
  void AddReceiveRows(int count, int step) {
    platform::detail::Connection c(db_, QStringLiteral("Receive"), QStringLiteral("fill"), false);
    const QString phone = PhoneOf(QStringLiteral("%1 * (i % %2)").arg(step).arg(kPhones / step));
    c.Run(Series(count, QStringLiteral("INSERT INTO \"Receive\" (\"DateEvent\", \"TimeEvent\", \"Phone\", \"IMSI\", "
                                       "\"Port\", \"ClassMessage\", \"Message\", \"Other\") "
                                       "SELECT r.\"DateEvent\", r.\"TimeEvent\", %1, r.\"IMSI\", r.\"Port\", "
                                       "r.\"ClassMessage\", '#1#4#0#' || i, r.\"Other\" "
                                       "FROM \"Receive\" r, %2 WHERE r.\"Nmbr\" = 1")
                                .arg(phone, QStringLiteral("%1"))),
          QStringLiteral("fill"));
  }

  QList<Abonent> ReadAbonents() const {
    platform::Table users(db_, core::SharedTableDef(QString::fromLatin1(core::kUsersTable)));
    users.Open();
    QList<Abonent> out;
    for (users.First(); !users.Eof(); users.Next())
      out.append({users.Value(QStringLiteral("Phone")).toString(), users.Value(QStringLiteral("UserPassword")).toString()});
    return out;
  }

 private:
  // "+3805" and eight digits of the expression.
  QString PhoneOf(const QString& number) const {
    return Sqlite() ? QStringLiteral("printf('+3805%08d', %1)").arg(number)
                    : QStringLiteral("'+3805' || lpad((%1)::text, 8, '0')").arg(number);
  }
  // `sql` with %1 standing for a row source of i = 1 .. count.
  QString Series(int count, const QString& sql) const {
    if (!Sqlite()) return sql.arg(QStringLiteral("generate_series(1, %1) AS s(i)").arg(count));
    return QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < %1) ")
               .arg(count) +
           sql.arg(QStringLiteral("s"));
  }

  QString connection_;
  QTemporaryDir dir_;
  platform::Database db_;
};

quillmar::bench::EngineStores<Store> stores("bench_desk_processing");

// The desk connected and subscribed: the source and its placed positions.
struct Desk {
  explicit Desk(const Store& store) : source(store.Db()) {
    const QList<Abonent> abonents = store.ReadAbonents();
    for (int t = 0; t < kDeskTableCount; ++t) {
      source.Open(t);
      source.Subscribe(t, abonents);
      tracker.Place(t, source);
    }
  }
  int PollAll() {
    int handed = 0;
    for (int t = 0; t < kDeskTableCount; ++t) handed += tracker.Poll(t, source, [](const QList<DeskRow>&) {});
    return handed;
  }
  LocalDataSource source;
  NewRowTracker tracker;
};

Store* Need(benchmark::State& state) {
  Store* store = stores.For(state.range(0) != 0);
  if (!store) state.SkipWithError("QUILLMAR_TEST_PG is not set: no PostgreSQL server to measure");
  return store;
}
void Engines(benchmark::internal::Benchmark* b) { b->ArgName("postgres")->Arg(0)->Arg(1); }

void BM_PollIdle(benchmark::State& state) {
  Store* store = Need(state);
  if (!store) return;
  Desk desk(*store);
  // The steady state of the thread: its statements prepared and PostgreSQL
  // past the custom plans of their first executions.
  for (int i = 0; i < 10; ++i) desk.PollAll();
  double worst = 0;
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (desk.PollAll() != 0) return Fail(state, "a poll without new rows handed rows on");
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    worst = std::max(worst, ms);
    total += ms;
  }
  state.counters["worst_ms"] = worst;
  state.counters["mean_ms"] = total / static_cast<double>(state.iterations());
  if (total / static_cast<double>(state.iterations()) >= 10) {
    std::fprintf(stderr, "a poll without new rows: %.1f ms on average, %.1f ms at worst\n",
                 total / static_cast<double>(state.iterations()), worst);
    Fail(state, "a poll without new rows took 10 ms or more");
  }
}

void BM_Subscribe(benchmark::State& state) {
  Store* store = Need(state);
  if (!store) return;
  double worst = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Desk desk(*store);
    worst = std::max(worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.PauseTiming();
    if (!desk.tracker.Placed(kReceiveIndex) || desk.tracker.Position(kReceiveIndex) < kRows)
      return Fail(state, "the subscription placed no position");
    state.ResumeTiming();
  }
  state.counters["abonents"] = kAbonents;
  state.counters["worst_s"] = worst;
  if (worst >= 1) Fail(state, "subscribing the abonents took 1 s or more");
}

void BM_HandOn(benchmark::State& state) {
  Store* store = Need(state);
  if (!store) return;
  Desk desk(*store);
  std::int64_t handed = 0;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const int from = desk.tracker.Position(kReceiveIndex);
    store->AddReceiveRows(kNewRows, 2);  // the abonents'
    store->AddReceiveRows(kNewRows, 1);  // half of them of other phones
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    int rows = 0;
    int last = from;
    bool ordered = true;
    for (int t = 0; t < kDeskTableCount; ++t)
      rows += desk.tracker.Poll(t, desk.source, [&](const QList<DeskRow>& batch) {
        for (const DeskRow& r : batch) {
          ordered = ordered && r.nmbr > last;
          last = r.nmbr;
        }
      });
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    if (rows != kNewRows + kNewRows / 2 || !ordered) return Fail(state, "new rows lost, doubled or out of order");
    handed += rows;
    state.ResumeTiming();
  }
  const double rate = seconds > 0 ? static_cast<double>(handed) / seconds : 0;
  state.counters["rows_per_s"] = rate;
  if (rate < 20'000) Fail(state, "new rows were handed on at fewer than 20,000 a second");
}

BENCHMARK(BM_PollIdle)->Apply(Engines)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Subscribe)->Apply(Engines)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_HandOn)->Apply(Engines)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  core::PinLocalTimeZone();
  return quillmar::bench::RunEngineBenchmarks(argc, argv, [] { stores.Reset(); });
}
