#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Where the tables live. A plain value: it opens nothing by itself; every
// Table opens its own connection from it (see Table.h for the thread rule).
//
// - SQLite (the embedded default): one database file per table in a data
//   directory, <dir>/<Table>.db, in WAL mode with a busy time-out, so several
//   processes on one machine share the tables.
// - PostgreSQL: all tables in one database of a server, for several machines.
//   The password never comes from the connection text: libpq reads it from
//   the user's ~/.pgpass (or $PGPASSFILE).
class Database {
 public:
  enum class Engine { Sqlite, Postgres };

  static constexpr int kDefaultBusyTimeoutMs = 5000;

  static Database Sqlite(const QString& dataDir);
  // `uri`: postgresql://user@host[:port]/dbname[?key=value&...]; the query
  // items are passed to libpq as connection options (sslmode, application_name,
  // ...). Throws TableError on a malformed text or one that holds a password.
  static Database Postgres(const QString& uri);

  Engine engine() const { return engine_; }
  bool IsSqlite() const { return engine_ == Engine::Sqlite; }
  QString DataDir() const { return dataDir_; }
  // The file of a table on SQLite; empty on PostgreSQL.
  QString TableFile(const QString& table) const;

  // How long a write waits for another program's write lock (SQLite busy
  // time-out, PostgreSQL lock_timeout) before it fails.
  int BusyTimeoutMs() const { return busyTimeoutMs_; }
  void SetBusyTimeoutMs(int ms) { busyTimeoutMs_ = ms; }

  // For messages: the directory, or the URI (it never holds a password).
  QString Describe() const;

  // PostgreSQL parts of the URI.
  QString Host() const { return host_; }
  int Port() const { return port_; }
  QString User() const { return user_; }
  QString DatabaseName() const { return dbName_; }
  QString Options() const { return options_; }

 private:
  Engine engine_ = Engine::Sqlite;
  QString dataDir_;
  QString uri_;
  QString host_;
  int port_ = 5432;
  QString user_;
  QString dbName_;
  QString options_;
  int busyTimeoutMs_ = kDefaultBusyTimeoutMs;
};

// The one way every program chooses the engine from its connection setting:
// an empty (or blank) text gives the SQLite files in `dataDir`; otherwise the
// text is a PostgreSQL connection URI and `dataDir` is not used.
Database ChooseDatabase(const QString& connection, const QString& dataDir);

// A cheap mark of a table's stored state, for pollers that look at a table
// often: on SQLite the identity, size and modification time of the table's
// file and its write-ahead log and the change counter of the log's index, so
// two equal marks mean that no program wrote the table in between (any
// commit, also one of this process, changes the counter). Empty when the engine offers no such mark (PostgreSQL): the caller
// must then look at the rows themselves. Any thread; opens no connection.
QByteArray TableChangeStamp(const Database& db, const QString& table);

}  // namespace platform
