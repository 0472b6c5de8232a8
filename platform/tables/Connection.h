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

#include "platform/tables/Database.h"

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

  BusyWait busy_;
  QString table_;
  QString name_;
  QHash<QString, QSqlQuery> prepared_;
  Database database_;
  QSqlDatabase db_;
};

// "name" with the double quotes of an SQL identifier (names are checked to
// hold no double quote by TableDef::Validate).
QString Quote(const QString& name);

}  // namespace platform::detail
