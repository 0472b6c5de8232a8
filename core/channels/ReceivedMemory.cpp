#include "core/channels/ReceivedMemory.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QtGlobal>

#include <atomic>
#include <vector>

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

// Opens `file` as the connection `name` with the memory's table; false (and
// the connection removed) when it cannot.
bool OpenMemoryFile(const QString& name, const QString& file) {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
  db.setDatabaseName(file);
  db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
  QSqlQuery query(db);
  // As durable as the tables whose rows it guards (WAL, synchronous NORMAL):
  // a killed service loses no entry, and an entry costs no disk flush.
  bool ok = db.open() && Exec(query, QStringLiteral("PRAGMA journal_mode = WAL")) &&
            Exec(query, QStringLiteral("PRAGMA synchronous = NORMAL")) &&
            Exec(query, QStringLiteral("CREATE TABLE IF NOT EXISTS stored (channel INTEGER NOT NULL, "
                                       "slot INTEGER NOT NULL, phone TEXT, stamp TEXT, text TEXT, "
                                       "row_key INTEGER, PRIMARY KEY (channel, slot))"));
  // A file of an earlier version has no keys: its entries are all settled.
  const auto hasKeys = [&] {
    return Exec(query, QStringLiteral("SELECT 1 FROM pragma_table_info('stored') WHERE name = 'row_key'")) &&
           query.next();
  };
  if (ok && !hasKeys()) ok = Exec(query, QStringLiteral("ALTER TABLE stored ADD COLUMN row_key INTEGER")) || hasKeys();
  if (!ok) {
    qWarning("received messages memory %s: %s", qPrintable(file),
             qPrintable((query.lastError().isValid() ? query.lastError() : db.lastError()).text()));
    query = QSqlQuery();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
  }
  return ok;
}

void CloseMemoryFile(const QString& name) {
  QSqlDatabase::database(name, false).close();
  QSqlDatabase::removeDatabase(name);
}

// The keyed entries of one thread that commits Receive rows.
class MemoryNotes : public HeldMessageNotes {
 public:
  explicit MemoryNotes(QString file) : file_(std::move(file)) {}
  ~MemoryNotes() override {
    if (!connection_.isEmpty()) CloseMemoryFile(connection_);
  }

  void Note(const std::vector<std::pair<qint64, HeldMessage>>& rows) override {
    if (connection_.isEmpty()) {
      const QString name = NextConnectionName();
      if (!OpenMemoryFile(name, file_)) return;
      connection_ = name;
    }
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery query(db);
    // One transaction for the rows of a statement.
    bool ok = db.transaction();
    for (const auto& [key, held] : rows) {
      if (!ok) break;
      ok = Exec(query,
                QStringLiteral("INSERT OR REPLACE INTO stored (channel, slot, phone, stamp, text, row_key) "
                               "VALUES (?, ?, ?, ?, ?, ?)"),
                {held.channel, held.index, held.phone, held.timeStamp, held.text, key});
    }
    if (ok) ok = db.commit();
    if (!ok) {
      // The entries then come only once the rows are durable, as without notes.
      qWarning("received messages memory %s: %s", qPrintable(file_), qPrintable(query.lastError().text()));
      db.rollback();
    }
  }

 private:
  QString file_;
  QString connection_;
};

}  // namespace

ReceivedMemory::~ReceivedMemory() { SetFile(QString()); }

void ReceivedMemory::SetFile(const QString& file) {
  if (file == file_) return;
  if (!connection_.isEmpty()) {
    CloseMemoryFile(connection_);
    connection_.clear();
  }
  file_ = file;
  settled_ = false;
  pending_.clear();
}

HeldMessageNotesMaker ReceivedMemory::Notes() const {
  const QString file = file_;
  return [file]() -> std::unique_ptr<HeldMessageNotes> {
    if (file.isEmpty()) return nullptr;
    return std::make_unique<MemoryNotes>(file);
  };
}

bool ReceivedMemory::Open() {
  if (!connection_.isEmpty()) return true;
  if (file_.isEmpty()) return false;
  const QString name = NextConnectionName();
  if (!OpenMemoryFile(name, file_)) return false;
  connection_ = name;
  return true;
}

void ReceivedMemory::Settle() {
  if (settled_ || !reader_ || !Open()) return;
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  QSqlQuery query(db);
  if (!Exec(query, QStringLiteral("SELECT channel, slot, text, row_key FROM stored WHERE row_key IS NOT NULL"))) return;
  struct Keyed {
    int channel, slot;
    QString text;
    qint64 key;
  };
  std::vector<Keyed> keyed;
  while (query.next())
    keyed.push_back({query.value(0).toInt(), query.value(1).toInt(), query.value(2).toString(),
                     query.value(3).toLongLong()});
  query.finish();
  for (const Keyed& entry : keyed) {
    // This run's own, still waiting for their commit.
    if (pending_.count({entry.channel, entry.slot})) continue;
    const StoredRow row = reader_(entry.key);
    if (row.state == StoredRow::State::Unreadable) return;  // again at the next look
    const bool stored = row.state == StoredRow::State::Present && row.port == entry.channel && row.message == entry.text;
    Exec(query,
         stored ? QStringLiteral("UPDATE stored SET row_key = NULL WHERE channel = ? AND slot = ? AND row_key = ?")
                : QStringLiteral("DELETE FROM stored WHERE channel = ? AND slot = ? AND row_key = ?"),
         {entry.channel, entry.slot, entry.key});
  }
  settled_ = true;
}

std::optional<MessageIdentity> ReceivedMemory::Stored(int N, int index) {
  if (!Open()) return std::nullopt;
  QSqlQuery query(QSqlDatabase::database(connection_, false));
  // An entry with a key is not settled: not known to be stored.
  if (!Exec(query, QStringLiteral("SELECT phone, stamp, text FROM stored WHERE channel = ? AND slot = ? AND row_key IS NULL"),
            {N, index}) ||
      !query.next())
    return std::nullopt;
  return MessageIdentity{query.value(0).toString(), query.value(1).toString(), query.value(2).toString()};
}

bool ReceivedMemory::Holds(int N, int index, const MessageIdentity& id) {
  const auto it = pending_.find({N, index});
  if (it != pending_.end()) return it->second == id;
  Settle();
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
