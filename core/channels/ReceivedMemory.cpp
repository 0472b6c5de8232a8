#include "core/channels/ReceivedMemory.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QtGlobal>

#include <atomic>

namespace core {

namespace {

QString NextConnectionName() {
  static std::atomic<int> counter{0};
  return QStringLiteral("received-memory-%1").arg(++counter);
}

bool Exec(QSqlQuery& query, const QString& sql, const QVariantList& bound = {}) {
  if (!query.prepare(sql)) return false;
  for (const QVariant& value : bound) query.addBindValue(value);
  return query.exec();
}

}  // namespace

ReceivedMemory::~ReceivedMemory() { SetFile(QString()); }

void ReceivedMemory::SetFile(const QString& file) {
  if (file == file_) return;
  if (!connection_.isEmpty()) {
    QSqlDatabase::database(connection_, false).close();
    QSqlDatabase::removeDatabase(connection_);
    connection_.clear();
  }
  file_ = file;
  pending_.clear();
}

bool ReceivedMemory::Open() {
  if (!connection_.isEmpty()) return true;
  if (file_.isEmpty()) return false;
  const QString name = NextConnectionName();
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(file_);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    QSqlQuery query(db);
    // As durable as the tables whose rows it guards (WAL, synchronous NORMAL):
    // a killed service loses no entry, and an entry costs no disk flush.
    const bool ok = db.open() && Exec(query, QStringLiteral("PRAGMA journal_mode = WAL")) &&
                    Exec(query, QStringLiteral("PRAGMA synchronous = NORMAL")) &&
                    Exec(query, QStringLiteral("CREATE TABLE IF NOT EXISTS stored (channel INTEGER NOT NULL, "
                                               "slot INTEGER NOT NULL, phone TEXT, stamp TEXT, text TEXT, "
                                               "PRIMARY KEY (channel, slot))"));
    if (!ok) {
      qWarning("received messages memory %s: %s", qPrintable(file_), qPrintable(db.lastError().text()));
      db.close();
    }
    if (!ok) {
      db = QSqlDatabase();
      QSqlDatabase::removeDatabase(name);
      return false;
    }
  }
  connection_ = name;
  return true;
}

std::optional<MessageIdentity> ReceivedMemory::Stored(int N, int index) {
  if (!Open()) return std::nullopt;
  QSqlQuery query(QSqlDatabase::database(connection_, false));
  if (!Exec(query, QStringLiteral("SELECT phone, stamp, text FROM stored WHERE channel = ? AND slot = ?"), {N, index}) ||
      !query.next())
    return std::nullopt;
  return MessageIdentity{query.value(0).toString(), query.value(1).toString(), query.value(2).toString()};
}

bool ReceivedMemory::Holds(int N, int index, const MessageIdentity& id) {
  const auto it = pending_.find({N, index});
  if (it != pending_.end()) return it->second == id;
  return Stored(N, index) == id;
}

void ReceivedMemory::Pending(int N, int index, const MessageIdentity& id) { pending_[{N, index}] = id; }

bool ReceivedMemory::Remember(int N, int index, const MessageIdentity& id) {
  pending_.erase({N, index});
  if (!Open()) return false;
  QSqlQuery query(QSqlDatabase::database(connection_, false));
  const bool ok =
      Exec(query, QStringLiteral("INSERT OR REPLACE INTO stored (channel, slot, phone, stamp, text) VALUES (?, ?, ?, ?, ?)"),
           {N, index, id.phone, id.timeStamp, id.text}) &&
      // Bounded: the lowest indices beyond the limit go first (a storage
      // larger than the limit cannot be remembered whole anyway).
      Exec(query,
           QStringLiteral("DELETE FROM stored WHERE channel = ? AND slot NOT IN "
                          "(SELECT slot FROM stored WHERE channel = ? ORDER BY slot DESC LIMIT ?)"),
           {N, N, kMaxEntriesPerChannel});
  if (!ok) qWarning("received messages memory %s: %s", qPrintable(file_), qPrintable(query.lastError().text()));
  return ok;
}

void ReceivedMemory::Forget(int N, int index) {
  pending_.erase({N, index});
  if (!Open()) return;
  QSqlQuery query(QSqlDatabase::database(connection_, false));
  Exec(query, QStringLiteral("DELETE FROM stored WHERE channel = ? AND slot = ?"), {N, index});
}

}  // namespace core
