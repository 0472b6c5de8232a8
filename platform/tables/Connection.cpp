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
  if (sqlite3* sqlite = *static_cast<sqlite3* const*>(handle.constData())) {
    sqlite3_busy_handler(sqlite, RetryWhileBusy, &busy_);
    sqlite_ = sqlite;
  }
}

void Connection::FinalizeNative() {
  // Before the driver closes the handle: an open statement would keep it.
  for (sqlite3_stmt* statement : std::as_const(native_)) sqlite3_finalize(statement);
  native_.clear();
}

namespace {

// As the QtSql SQLite driver binds a value, so that a row stored here reads
// back as one stored through a query.
int BindLikeDriver(sqlite3_stmt* statement, int index, const QVariant& v) {
  if (!v.isValid() || v.isNull()) return sqlite3_bind_null(statement, index);
  switch (v.metaType().id()) {
    case QMetaType::QString: {
      const QString& text = *static_cast<const QString*>(v.constData());
      if (text.isNull()) return sqlite3_bind_null(statement, index);
      return sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_STATIC);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
      return sqlite3_bind_int(statement, index, v.toInt());
    case QMetaType::UInt:
    case QMetaType::LongLong:
      return sqlite3_bind_int64(statement, index, v.toLongLong());
    case QMetaType::ULongLong:
      return sqlite3_bind_int64(statement, index, sqlite3_int64(v.toULongLong()));
    case QMetaType::Double:
      return sqlite3_bind_double(statement, index, v.toDouble());
    case QMetaType::QByteArray: {
      const QByteArray& bytes = *static_cast<const QByteArray*>(v.constData());
      if (bytes.isNull()) return sqlite3_bind_null(statement, index);
      return sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
    }
    default: {
      const QString text = v.toString();
      return sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_TRANSIENT);
    }
  }
}

}  // namespace

bool Connection::WatchLog(std::function<void(int pages)> watch) {
  if (!sqlite_) return false;
  logWatch_ = std::move(watch);
  if (!logWatch_) {
    sqlite3_wal_hook(sqlite_, nullptr, nullptr);
    return true;
  }
  sqlite3_wal_hook(
      sqlite_,
      [](void* self, sqlite3*, const char*, int pages) {
        static_cast<Connection*>(self)->logWatch_(pages);
        return SQLITE_OK;
      },
      this);
  return true;
}

std::vector<qint64> Connection::InsertRows(const QString& sql, const std::vector<const QVariantList*>& rows,
                                           const QString& op) {
  if (!sqlite_) throw TableError(table_, op, QStringLiteral("no engine handle for a direct insert"));
  sqlite3_stmt*& statement = native_[sql];
  if (!statement) {
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v3(sqlite_, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                           nullptr) != SQLITE_OK) {
      const QString why = QString::fromUtf8(sqlite3_errmsg(sqlite_));
      sqlite3_finalize(statement);
      native_.remove(sql);
      throw TableError(table_, op, why);
    }
  }
  std::vector<qint64> keys;
  keys.reserve(rows.size());
  const int marks = sqlite3_bind_parameter_count(statement);
  for (const QVariantList* row : rows) {
    int rc = row->size() == marks ? SQLITE_OK : SQLITE_RANGE;
    for (int i = 0; rc == SQLITE_OK && i < marks; ++i) rc = BindLikeDriver(statement, i + 1, (*row)[i]);
    if (rc == SQLITE_OK) rc = sqlite3_step(statement);
    const QString why = rc == SQLITE_DONE ? QString()
                        : rc == SQLITE_RANGE ? QStringLiteral("%1 values for %2 fields").arg(row->size()).arg(marks)
                                             : QString::fromUtf8(sqlite3_errmsg(sqlite_));
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (rc != SQLITE_DONE) throw TableError(table_, op, why);
    keys.push_back(sqlite3_last_insert_rowid(sqlite_));
  }
  return keys;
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
  FinalizeNative();
  if (sqlite_ && logWatch_) sqlite3_wal_hook(sqlite_, nullptr, nullptr);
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
