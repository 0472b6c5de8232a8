#include "platform/tables/Connection.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/tables/TableError.h"

namespace platform::detail {

namespace {

QString UniqueName() {
  static std::atomic<quint64> counter{0};
  return QStringLiteral("platform_tables_%1").arg(++counter);
}

QString ErrorText(const QSqlError& e) {
  QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
  if (!e.driverText().isEmpty() && !text.contains(e.driverText())) text += QStringLiteral(" (%1)").arg(e.driverText());
  return text.trimmed();
}

}  // namespace

QString Quote(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

Connection::Connection(const Database& db, const QString& table, const QString& op, bool createFile)
    : table_(table), name_(UniqueName()), database_(db) {
  if (db.IsSqlite()) {
    const QString file = db.TableFile(table);
    if (!createFile && !QFileInfo::exists(file))
      throw TableError(table, op, QStringLiteral("the table does not exist (%1)").arg(file));
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db_.setDatabaseName(file);
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(db.BusyTimeoutMs()));
    OpenOrThrow(op, db.Describe());
    busy_.timeoutMs = db.BusyTimeoutMs();
    RetryInShortSteps();
    // WAL lets other programs read while one writes; NORMAL syncs at the
    // checkpoint (Flush) rather than at every row.
    // LIKE compares case as PostgreSQL's does, so a prefix match keeps the
    // same rows on both engines.
    Setup({QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("PRAGMA synchronous=NORMAL"),
           QStringLiteral("PRAGMA case_sensitive_like=ON")},
          op);
  } else {
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
    db_.setHostName(db.Host());
    db_.setPort(db.Port());
    db_.setUserName(db.User());
    db_.setDatabaseName(db.DatabaseName());
    QString options = QStringLiteral("connect_timeout=%1").arg(qMax(2, db.BusyTimeoutMs() / 1000));
    if (!db.Options().isEmpty()) options += QLatin1Char(';') + db.Options();
    db_.setConnectOptions(options);
    OpenOrThrow(op, db.Describe());
    Setup({QStringLiteral("SET lock_timeout = %1").arg(db.BusyTimeoutMs()),
           QStringLiteral("SET client_min_messages = warning")},
          op);
  }
}

Connection::Connection(const QString& standaloneFile, const QString& table, const QString& op)
    : table_(table), name_(UniqueName()), database_(Database::Sqlite(QFileInfo(standaloneFile).absolutePath())) {
  db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
  db_.setDatabaseName(standaloneFile);
  OpenOrThrow(op, standaloneFile);
  Setup({QStringLiteral("PRAGMA journal_mode=DELETE"), QStringLiteral("PRAGMA synchronous=FULL")}, op);
}

int Connection::RetryWhileBusy(void* wait, int tries) {
  using namespace std::chrono;
  BusyWait& w = *static_cast<BusyWait*>(wait);
  const steady_clock::time_point now = steady_clock::now();
  if (tries == 0) w.since = now;
  const auto left = milliseconds(w.timeoutMs) - (now - w.since);
  if (left <= steady_clock::duration::zero()) return 0;
  // 50, 100, 200, 400, 800 us, then every millisecond: a short lock is
  // followed closely, a long one (an exclusive lock) is not polled hard.
  const microseconds step = std::min(microseconds(50 << std::min(tries, 5)), microseconds(1000));
  std::this_thread::sleep_for(std::min<steady_clock::duration>(step, left));
  return 1;
}

void Connection::RetryInShortSteps() {
  const QVariant handle = db_.driver()->handle();
  if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return;  // the driver's own time-out stays
  if (sqlite3* sqlite = *static_cast<sqlite3* const*>(handle.constData())) sqlite3_busy_handler(sqlite, RetryWhileBusy, &busy_);
}

void Connection::OpenOrThrow(const QString& op, const QString& where) {
  if (db_.open()) return;
  const QString why = ErrorText(db_.lastError());
  db_ = QSqlDatabase();
  QSqlDatabase::removeDatabase(name_);
  throw TableError(table_, op, QStringLiteral("cannot connect to %1: %2").arg(where, why));
}

void Connection::Setup(const QStringList& statements, const QString& op) {
  try {
    for (const QString& sql : statements) Run(sql, op);
  } catch (...) {
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
    throw;
  }
}

Connection::~Connection() {
  prepared_.clear();
  db_.close();
  db_ = QSqlDatabase();
  QSqlDatabase::removeDatabase(name_);
}

QSqlQuery Connection::Run(const QString& sql, const QVariantList& values, const QString& op) {
  QSqlQuery q(db_);
  q.setForwardOnly(true);
  if (values.isEmpty()) {
    // Statements without values run as they are: the PostgreSQL driver would
    // PREPARE them, and PREPARE takes no SET, LOCK or BEGIN.
    if (!q.exec(sql)) throw TableError(table_, op, ErrorText(q.lastError()));
    return q;
  }
  if (!q.prepare(sql)) throw TableError(table_, op, ErrorText(q.lastError()));
  for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
  if (!q.exec()) throw TableError(table_, op, ErrorText(q.lastError()));
  return q;
}

QSqlRecord Connection::Fields(const QString& sql, const QString& op) {
  QSqlQuery q = Run(sql, QVariantList(), op);
  const QSqlRecord fields = q.record();
  q.finish();
  return fields;
}

QSqlQuery Connection::Prepare(const QString& sql, const QString& op) {
  QSqlQuery q(db_);
  q.setForwardOnly(true);
  if (!q.prepare(sql)) throw TableError(table_, op, ErrorText(q.lastError()));
  return q;
}

void Connection::Exec(QSqlQuery& q, const QVariantList& values, const QString& op) {
  for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
  if (!q.exec()) throw TableError(table_, op, ErrorText(q.lastError()));
}

QList<QSqlRecord> Connection::Rows(const QString& sql, const QVariantList& values, const QString& op) {
  QList<QSqlRecord> rows;
  EachRow(sql, values, op, [&](const QSqlQuery& q) { rows.append(q.record()); });
  return rows;
}

void Connection::EachRow(const QString& sql, const QVariantList& values, const QString& op,
                         const std::function<void(const QSqlQuery&)>& row) {
  if (!values.isEmpty()) {
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) {
      // Bounded: the statements of one table are few, unless a caller
      // builds texts from values (none here does).
      if (prepared_.size() >= 64) prepared_.clear();
      it = prepared_.insert(sql, Prepare(sql, op));
    }
    QSqlQuery& q = it.value();
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
    // A table created anew with its structure is planned again by the engines.
    if (!q.exec()) throw TableError(table_, op, ErrorText(q.lastError()));
    try {
      while (q.next()) row(q);
    } catch (...) {
      q.finish();
      throw;
    }
    const QSqlError error = q.lastError();
    q.finish();
    if (error.isValid()) throw TableError(table_, op, ErrorText(error));
    return;
  }
  QSqlQuery q = Run(sql, values, op);
  while (q.next()) row(q);
  if (q.lastError().isValid()) throw TableError(table_, op, ErrorText(q.lastError()));
  q.finish();
}

}  // namespace platform::detail
