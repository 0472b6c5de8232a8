#pragma once

// Internal to the table layer: one QtSql connection with a name of its own.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QHash>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <vector>

#include "platform/tables/Database.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform::detail {

class Connection {
 public:
  // Opens a connection for `table` in the calling thread. SQLite: the table's
  // file, which must exist unless `createFile`. Throws TableError.
  Connection(const Database& db, const QString& table, const QString& op, bool createFile);
  // A standalone SQLite file (a snapshot): rollback journal, full sync, so
  // that the file is complete on its own once the connection is closed.
  Connection(const QString& standaloneFile, const QString& table, const QString& op);
  ~Connection();

  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  const Database& database() const { return database_; }
  bool IsSqlite() const { return database_.IsSqlite(); }

  // Runs `sql` with positional bound values; throws TableError naming `op`.
  QSqlQuery Run(const QString& sql, const QVariantList& values, const QString& op);
  void Run(const QString& sql, const QString& op) { Run(sql, {}, op); }
  // All rows of a query, read to the end so that no statement stays open.
  // Statements with values are prepared once per connection and kept.
  QList<QSqlRecord> Rows(const QString& sql, const QVariantList& values, const QString& op);
  // The same rows handed to `row` one by one as the query stands on them
  // (read its values by column), without a record made for each.
  void EachRow(const QString& sql, const QVariantList& values, const QString& op,
               const std::function<void(const QSqlQuery&)>& row);
  // The fields (names and types, no values) a query without values returns.
  QSqlRecord Fields(const QString& sql, const QString& op);
  // A prepared statement to run many times with Exec.
  QSqlQuery Prepare(const QString& sql, const QString& op);
  void Exec(QSqlQuery& q, const QVariantList& values, const QString& op);

  // Whether InsertRows can be used: an SQLite connection whose engine handle
  // the driver gives out.
  bool CanInsertRows() const { return sqlite_ != nullptr; }
  // Runs the one-row INSERT `sql` once for each of `rows`, on a statement
  // prepared once per connection and bound as the QtSql driver binds, and
  // returns the rowid of each row. Many rows cost no statement text, no
  // parse and no driver round of their own. Throws TableError at the first
  // row that fails; the rows before it stay in the open transaction.
  std::vector<qint64> InsertRows(const QString& sql, const std::vector<const QVariantList*>& rows,
                                 const QString& op);
  // SQLite: `watch` hears, after each commit of this connection, how many
  // pages the write-ahead log holds (none: stop). The engine's own
  // checkpoints after commits end while a watch is set. False when the
  // driver gives out no handle.
  bool WatchLog(std::function<void(int pages)> watch);

 private:
  void OpenOrThrow(const QString& op, const QString& where);
  void Setup(const QStringList& statements, const QString& op);

  // SQLite's own busy time-out sleeps 1, 2, 5, 10 ms ... between tries, so
  // a lock another connection holds for a fraction of a millisecond can cost
  // 8 ms or more; this retries in short steps within the same time-out.
  struct BusyWait {
    int timeoutMs = 0;
    std::chrono::steady_clock::time_point since;
  };
  static int RetryWhileBusy(void* wait, int tries);
  void RetryInShortSteps();
  void FinalizeNative();

  BusyWait busy_;
  QString table_;
  QString name_;
  QHash<QString, QSqlQuery> prepared_;
  sqlite3* sqlite_ = nullptr;  // the driver's handle, SQLite only
  QHash<QString, sqlite3_stmt*> native_;
  std::function<void(int)> logWatch_;
  Database database_;
  QSqlDatabase db_;
};

// "name" with the double quotes of an SQL identifier (names are checked to
// hold no double quote by TableDef::Validate).
QString Quote(const QString& name);

}  // namespace platform::detail
