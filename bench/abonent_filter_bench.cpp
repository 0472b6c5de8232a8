// The abonent list filtered as the operator types, over 10,000 abonents
// (SQLite file, and PostgreSQL when QUILLMAR_TEST_PG names a server): each
// keystroke makes the list read its rows again with the prefix typed so far.
// Filter: one benchmark per field (phone, IMSI, the abonent's name), the
// texts of a whole word typed key by key; the figure is the time of one
// keystroke (goal < 50 ms, the worst keystroke counted).
// Goals missed fail the program, as a wrong row count does.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>

#include "bench/BenchFailure.h"
#include "bench/EngineStores.h"
#include "core/tables/Schema.h"
#include "desk/shell/AbonentList.h"
#include "platform/tables/Connection.h"
#include "platform/tables/Table.h"

namespace {

using namespace desk;
using quillmar::bench::Fail;

constexpr int kAbonents = 10'000;

struct NullStatus final : panel::StatusSink {
  void ShowStatusMessage(const QString&) override {}
};

// A Users table of kAbonents rows: phones +3805000nnnnn, IMSIs 25501000nnnnnnn,
// and names that share their first letters in groups, as surnames do.
class Store {
 public:
  explicit Store(QString connection) : connection_(std::move(connection)) {
    db_ = platform::ChooseDatabase(connection_, dir_.path());
    platform::Table users(db_, core::SharedTableDef(QString::fromLatin1(core::kUsersTable)));
    users.Create();
    platform::detail::Connection c(db_, QStringLiteral("Users"), QStringLiteral("fill"), false);
    const bool sqlite = connection_.isEmpty();
    const QString pad5 = sqlite ? QStringLiteral("printf('%05d', i)") : QStringLiteral("lpad(i::text, 5, '0')");
    const QString pad7 = sqlite ? QStringLiteral("printf('%07d', i)") : QStringLiteral("lpad(i::text, 7, '0')");
    const QString series =
        sqlite ? QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < %1) ")
                     .arg(kAbonents)
               : QString();
    const QString source = sqlite ? QStringLiteral("s") : QStringLiteral("generate_series(1, %1) AS s(i)").arg(kAbonents);
    c.Run(series + QStringLiteral("INSERT INTO \"Users\" (\"Phone\", \"IMSI\", \"Manage\", \"ObjectInfo\") "
                                  "SELECT '+3805000' || %1, '25501000' || %2, %3, "
                                  "(CASE i % 4 WHEN 0 THEN 'Иванов ' WHEN 1 THEN 'Иваненко ' "
                                  "WHEN 2 THEN 'Петров ' ELSE 'Сидоренко ' END) || i FROM %4")
              .arg(pad5, pad7, sqlite ? QStringLiteral("1") : QStringLiteral("true"), source),
          QStringLiteral("fill"));
  }

  const platform::Database& Db() const { return db_; }

 private:
  QString connection_;
  QTemporaryDir dir_;
  platform::Database db_;
};

quillmar::bench::EngineStores<Store> stores("bench_abonent_filter");

struct Typing {
  AbonentFilter mode;
  const char* word;   // typed key by key
  int finalRows;      // rows left after the whole word
};

const Typing kTypings[] = {
    {AbonentFilter::Phone, "+380500001234", 1},
    {AbonentFilter::Imsi, "255010000004321", 1},
    {AbonentFilter::Name, "Иванов 12", 29},  // 12, 120, 124, 128, 1200 .. 1296
};

void BM_FilterKeystroke(benchmark::State& state) {
  Store* store = stores.For(state.range(1) != 0);
  if (!store) return state.SkipWithError("QUILLMAR_TEST_PG is not set: no PostgreSQL server to measure");
  const Typing& typing = kTypings[state.range(0)];
  NullStatus status;
  AbonentList list(status);
  if (!list.Open(store->Db())) return Fail(state, "the abonent list did not open");
  if (list.Rows().size() != kAbonents) return Fail(state, "the list does not hold every abonent");
  list.StartFilter(typing.mode);
  const QString word = QString::fromUtf8(typing.word);
  double worst = 0;
  std::int64_t keys = 0;
  for (auto _ : state) {
    for (int n = 1; n <= word.size(); ++n) {
      const auto start = std::chrono::steady_clock::now();
      list.SetFilterText(word.left(n));
      worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      ++keys;
    }
    state.PauseTiming();
    if (list.Rows().size() != typing.finalRows) return Fail(state, "the filter left a wrong number of rows");
    list.SetFilterText(QString());
    state.ResumeTiming();
  }
  state.SetItemsProcessed(keys);
  state.counters["worst_key_ms"] = worst;
  if (worst >= 50) Fail(state, "a keystroke of the filter took 50 ms or more");
}

void Cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"field", "postgres"});
  for (int postgres = 0; postgres <= 1; ++postgres)
    for (int field = 0; field < int(std::size(kTypings)); ++field) b->Args({field, postgres});
}

BENCHMARK(BM_FilterKeystroke)->Apply(Cases)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return quillmar::bench::RunEngineBenchmarks(argc, argv, [] { stores.Reset(); });
}
