// Rows written per second into Receive, one row per transaction as the
// service writes them, on SQLite and, when QUILLMAR_TEST_PG names a server,
// on PostgreSQL.

#include "bench/BenchFailure.h"
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

#include "core/tables/CodedValues.h"
#include "bench/EngineStores.h"
#include "bench/PostgresSchema.h"
#include "core/tables/SharedTables.h"

namespace {

void WriteReceiveRows(benchmark::State& state, const QString& connection) {
  QTemporaryDir dir;
  core::SharedTables tables(connection);
  tables.OpenTables(dir.path());
  tables.ReceiveTable().Empty();
  const QDateTime now = QDateTime::currentDateTime();
  const core::ReceiveRow row{now.date(),  now.time(),   "+79010000001", "250010000000001", 3, core::mcGps,
                             "#1#04#00#5545.1234,N,03737.5678,E,0.0,0", core::kOtherSms};
  for (auto _ : state) tables.AppendReceiveRow(row);
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  tables.ReceiveTable().Empty();
  tables.CloseTables();
}

void BM_ReceiveRowsSqlite(benchmark::State& state) { WriteReceiveRows(state, QString()); }

void BM_ReceiveRowsPostgres(benchmark::State& state) {
  const quillmar::bench::PostgresSchema schema("bench_tables");
  if (schema.Error()) return state.SkipWithError(schema.Error());
  WriteReceiveRows(state, schema.Connection());
}

BENCHMARK(BM_ReceiveRowsSqlite)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_ReceiveRowsPostgres)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return quillmar::bench::RunEngineBenchmarks(argc, argv, [] {}); }
