// Rows written per second into Receive, one row per transaction as the
// service writes them, on SQLite and, when QUILLMAR_TEST_PG names a server,
// on PostgreSQL.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QTemporaryDir>

#include <cstdio>

#include "core/tables/CodedValues.h"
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

// Runs one statement on the server named by `uri`.
bool Exec(const QUrl& uri, const QString& sql) {
  bool ok = false;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "bench_admin");
    db.setHostName(uri.host());
    db.setPort(uri.port(5432));
    db.setUserName(uri.userName());
    db.setDatabaseName(uri.path().mid(1));
    ok = db.open() && QSqlQuery(db).exec(sql);
    db.close();
  }
  QSqlDatabase::removeDatabase("bench_admin");
  return ok;
}

void BM_ReceiveRowsPostgres(benchmark::State& state) {
  const QUrl server(qEnvironmentVariable("QUILLMAR_TEST_PG"));
  if (server.isEmpty()) {
    state.SkipWithError("QUILLMAR_TEST_PG is not set: no PostgreSQL server to measure");
    return;
  }
  // The tables go into a schema of their own, dropped afterwards, so that the
  // server's database is left as it was.
  const QString schema = QStringLiteral("bench_tables_%1").arg(QCoreApplication::applicationPid());
  if (!Exec(server, QStringLiteral("CREATE SCHEMA %1").arg(schema))) {
    state.SkipWithError("cannot create a schema on the PostgreSQL server");
    return;
  }
  QUrl uri = server;
  QUrlQuery query(uri);
  query.addQueryItem("options", QStringLiteral("-csearch_path=%1").arg(schema));
  uri.setQuery(query);
  WriteReceiveRows(state, uri.toString());
  Exec(server, QStringLiteral("SET client_min_messages = warning; DROP SCHEMA %1 CASCADE").arg(schema));
}

BENCHMARK(BM_ReceiveRowsSqlite)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_ReceiveRowsPostgres)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (qEnvironmentVariable("QUILLMAR_TEST_PG").isEmpty())
    std::printf("PostgreSQL: not measured (set QUILLMAR_TEST_PG=postgresql://user@host:port/db)\n");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
