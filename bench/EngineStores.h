#pragma once

// The tables of a benchmark on both engines: a SQLite store made at the
// first benchmark that asks for it, and a PostgreSQL one in a schema of its
// own on the server QUILLMAR_TEST_PG names (none without a server). Both are
// dropped by Reset(), before the application ends: the schema's drop needs
// its SQL driver.
//
// Store is made from its connection text (empty for SQLite files).

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <functional>
#include <memory>

#include "bench/BenchFailure.h"
#include "bench/PostgresSchema.h"

namespace quillmar::bench {

template <class Store>
class EngineStores {
 public:
  explicit EngineStores(const char* schemaPrefix) : prefix_(schemaPrefix) {}

  // Null when PostgreSQL is asked for and there is no server.
  Store* For(bool postgres) {
    if (!postgres) {
      if (!sqlite_) sqlite_ = std::make_unique<Store>(QString());
      return sqlite_.get();
    }
    if (!schema_) schema_ = std::make_unique<PostgresSchema>(prefix_);
    if (schema_->Error()) return nullptr;
    if (!pg_) pg_ = std::make_unique<Store>(schema_->Connection());
    return pg_.get();
  }

  void Reset() {
    pg_.reset();
    schema_.reset();
    sqlite_.reset();
  }

 private:
  const char* prefix_;
  std::unique_ptr<Store> sqlite_;
  std::unique_ptr<PostgresSchema> schema_;
  std::unique_ptr<Store> pg_;
};

// The main of a benchmark on both engines: the application, a line when no
// PostgreSQL server is named, the benchmarks, then `beforeEnd` (the stores'
// Reset) while the application still stands.
inline int RunEngineBenchmarks(int argc, char** argv, const std::function<void()>& beforeEnd) {
  QCoreApplication app(argc, argv);
  if (qEnvironmentVariable("QUILLMAR_TEST_PG").isEmpty())
    std::printf("PostgreSQL: not measured (set QUILLMAR_TEST_PG=postgresql://user@host:port/db)\n");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  beforeEnd();
  return ExitStatus();
}

}  // namespace quillmar::bench
