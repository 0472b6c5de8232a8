#pragma once

// Test support shared by the table tests: a store of tables of its own for
// each test case, on either engine, and a peer process that opens a table.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "platform/tables/Database.h"

namespace platform::testing {

enum class Engine { Sqlite, Postgres };

std::string EngineName(const ::testing::TestParamInfo<Engine>& info);

// SQLite: a temporary directory. PostgreSQL: a database of its own on the
// server named by $QUILLMAR_TEST_PG (created here, dropped at the end), so
// that test cases running in parallel never meet.
class TestStore {
 public:
  explicit TestStore(Engine engine, int busyTimeoutMs = 400);
  ~TestStore();

  // Empty when the store is ready; else why not (no server configured).
  QString Unavailable() const { return unavailable_; }
  // True when a missing server must fail the test rather than skip it.
  static bool PostgresRequired();

  Database db() const;
  // The connection text a program would have in its settings.
  QString Connection() const { return uri_; }
  QString Dir() const { return dir_.path(); }
  int BusyTimeoutMs() const { return busyTimeoutMs_; }

 private:
  Engine engine_;
  int busyTimeoutMs_;
  QTemporaryDir dir_;
  QString uri_;
  QString adminUri_;
  QString dbName_;
  QString unavailable_;
};

// In a fixture's SetUp: skips (or fails, when required) without a server.
#define QUILLMAR_NEED_STORE(store)                                                          \
  do {                                                                                      \
    if (!(store).Unavailable().isEmpty()) {                                                 \
      if (::platform::testing::TestStore::PostgresRequired())                               \
        FAIL() << (store).Unavailable().toStdString();                                      \
      GTEST_SKIP() << (store).Unavailable().toStdString();                                  \
    }                                                                                       \
  } while (0)

// A tables_peer process holding one table of a store open. Commands are
// lines; every reply is one line "ok[ text]" or "error text".
class Peer {
 public:
  Peer(const TestStore& store, const QString& table);
  ~Peer();
  // Sends a command and waits (bounded) for its reply line.
  QString Ask(const QString& command);

 private:
  QProcess process_;
};

}  // namespace platform::testing
