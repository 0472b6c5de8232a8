#include "core/tables/SharedTables.h"

#include <QTimer>

#include "core/tables/CodedValues.h"
#include "core/tables/Schema.h"
#include "core/text/Clock.h"

namespace core {

using platform::Database;
using platform::Table;
using platform::TableError;

namespace {
const QString kClearingTables = QString::fromUtf8("Производится очистка таблиц...");
constexpr std::size_t kImsiCacheSize = 100000;
constexpr std::size_t kLostRowsKept = 4096;
}

SharedTables::SharedTables(const QString& connection) : connection_(connection) {
  // The objects exist from the start, closed, on no directory yet.
  const Database none = Database::Sqlite(QString());
  log_ = std::make_unique<Table>(none, SharedTableDef(kLogTable));
  users_ = std::make_unique<Table>(none, SharedTableDef(kUsersTable));
  receive_ = std::make_unique<Table>(none, SharedTableDef(kReceiveTable));
  send_ = std::make_unique<Table>(none, SharedTableDef(kSendTable));
  manage_ = std::make_unique<Table>(none, SharedTableDef(kManageTable));
  response_ = std::make_unique<Table>(none, SharedTableDef(kResponseTable));
}

SharedTables::~SharedTables() {
  // Its rows are committed, and its news dropped, before the tables go.
  writer_.reset();
}

void SharedTables::WaitForWriter() {
  if (writer_ && writer_->Committed() < writer_->Queued()) writer_->Drain();
}

void SharedTables::OpenWriterTables() {
  if (!groupCommit_) return;
  if (!writer_) {
    context_ = std::make_unique<QObject>();
    QObject* context = context_.get();
    writer_ = std::make_unique<TableWriter>(lostRow_, [this, context] {
      const int delay = newsDelayMs_;
      QMetaObject::invokeMethod(
          context,
          [this, context, delay] {
            if (delay > 0)
              QTimer::singleShot(delay, context, [this] { CollectFinishedGroups(); });
            else
              CollectFinishedGroups();
          },
          Qt::QueuedConnection);
    });
    if (makeNotes_) writer_->SetHeldMessageNotes(makeNotes_);
  }
  // On the database the table objects are open on; a writer table that
  // cannot be opened leaves its rows to this object's own table.
  const std::pair<Table*, TableWriter::Target> both[] = {{log_.get(), TableWriter::Target::Log},
                                                         {receive_.get(), TableWriter::Target::Receive}};
  for (const auto& [table, target] : both) {
    if (!table->IsOpen() || writer_->IsOpen(target)) continue;
    try {
      writer_->Open(target, table->database());
    } catch (const TableError& e) {
      if (lostRow_) lostRow_(QString::fromUtf8(e.what()), {}, {});
    }
  }
  // The tables this thread writes itself (send states, abonents' addresses,
  // command answers): their logs are copied from a thread of their own, so
  // that no commit here stops the modems' lines for a checkpoint.
  for (Table* t : {users_.get(), send_.get(), response_.get()}) {
    if (!t->IsOpen()) continue;
    try {
      t->SetBackgroundCheckpoints(true);
    } catch (const TableError&) {
      // The engine's own checkpoints stay: slower commits, nothing lost.
    }
  }
}

void SharedTables::CollectFinishedGroups() {
  if (!writer_) return;
  for (const TableWriter::Group& group : writer_->TakeFinished()) {
    seenCommitted_ = group.last;
    for (const std::uint64_t row : group.lost) {
      lostRows_.push_back(row);
      if (lostRows_.size() > kLostRowsKept) {
        lostForgotten_ = std::max(lostForgotten_, lostRows_.front());
        lostRows_.pop_front();
      }
    }
    // Taken first: a callback may write and wait again.
    std::vector<Waiting> ready;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      if (it->upTo <= group.last) {
        ready.push_back(std::move(*it));
        it = waiting_.erase(it);
      } else {
        ++it;
      }
    }
    for (Waiting& w : ready) {
      const bool durable = !LostBetween(w.since + 1, w.upTo);
      if (w.writerOnly)
        w.done(durable);
      else
        AfterWriter(durable, std::move(w.done));
    }
  }
}

Database SharedTables::DatabaseFor(const QString& dir) const {
  Database db = platform::ChooseDatabase(connection_, dir);
  db.SetBusyTimeoutMs(busyTimeoutMs_);
  return db;
}

Table& SharedTables::ByName(const QString& name) {
  if (name == QLatin1String(kLogTable)) return *log_;
  if (name == QLatin1String(kUsersTable)) return *users_;
  if (name == QLatin1String(kReceiveTable)) return *receive_;
  if (name == QLatin1String(kSendTable)) return *send_;
  if (name == QLatin1String(kManageTable)) return *manage_;
  return *response_;
}

void SharedTables::CreateMissingTables(const QString& dir) {
  const Database db = DatabaseFor(dir);
  for (const platform::TableDef& def : SharedTableDefs()) {
    Table fresh(db, def);
    fresh.CreateIfMissing();
  }
}

void SharedTables::OpenTables(const QString& dir) {
  CreateMissingTables(dir);
  const Database db = DatabaseFor(dir);
  for (Table* t : {log_.get(), users_.get(), send_.get(), receive_.get(), manage_.get(), response_.get()}) {
    if (t->IsOpen()) continue;
    t->SetDatabase(db);
    placed_ = true;
    try {
      t->Open();
    } catch (...) {
      OpenWriterTables();  // for the tables opened before
      throw;
    }
  }
  OpenWriterTables();
}

void SharedTables::SetGroupCommit(platform::Table::LostRowHandler lost) {
  if (writer_) return;
  groupCommit_ = true;
  lostRow_ = std::move(lost);
  OpenWriterTables();
}

void SharedTables::SetHeldMessageNotes(HeldMessageNotesMaker make) {
  makeNotes_ = std::move(make);
  notes_.reset();
  if (writer_) writer_->SetHeldMessageNotes(makeNotes_);
}

bool SharedTables::CommitGroupedRows() {
  bool all = true;
  if (writer_) {
    all = writer_->Drain();
    CollectFinishedGroups();
  }
  for (Table* t : {log_.get(), receive_.get()})
    if (t->IsOpen()) all = t->CommitGroup() && all;
  return all;
}

bool SharedTables::LostBetween(std::uint64_t first, std::uint64_t last) const {
  if (first > last) return false;
  // Past what is kept, a loss cannot be ruled out.
  if (first <= lostForgotten_) return true;
  const auto it = std::lower_bound(lostRows_.begin(), lostRows_.end(), first);
  return it != lostRows_.end() && *it <= last;
}

void SharedTables::WhenRowsDurable(std::uint64_t since, std::function<void(bool durable)> done) {
  const std::uint64_t upTo = RowMark();
  if (upTo <= seenCommitted_) {
    AfterWriter(!LostBetween(since + 1, upTo), std::move(done));
    return;
  }
  waiting_.push_back({since, upTo, false, std::move(done)});
}

void SharedTables::AfterQueuedRows(std::function<void()> done) {
  const std::uint64_t upTo = writer_ ? writer_->Queued() : 0;
  if (upTo <= seenCommitted_) {
    done();
    return;
  }
  waiting_.push_back({upTo, upTo, true, [done = std::move(done)](bool) { done(); }});
}

void SharedTables::AfterWriter(bool writerDurable, std::function<void(bool durable)> done) {
  Table* receive = receive_.get();
  auto afterLog = [receive, writerDurable, done = std::move(done)](bool logDurable) mutable {
    logDurable = logDurable && writerDurable;
    if (!receive->IsOpen()) {
      done(logDurable);
      return;
    }
    receive->WhenCommitted([logDurable, done = std::move(done)](bool durable) { done(logDurable && durable); });
  };
  if (log_->IsOpen())
    log_->WhenCommitted(std::move(afterLog));
  else
    afterLog(true);
}

void SharedTables::CloseTables() {
  if (writer_) {
    try {
      writer_->Close();
    } catch (const TableError& e) {
      if (lostRow_) lostRow_(QString::fromUtf8(e.what()), {}, {});
    }
    CollectFinishedGroups();
  }
  for (Table* t : {users_.get(), log_.get(), send_.get(), receive_.get(), manage_.get(), response_.get()}) t->Close();
}

bool SharedTables::EmptyTables() {
  if (!placed_) return false;
  WaitForWriter();
  try {
    for (Table* t : {log_.get(), receive_.get(), send_.get(), manage_.get(), response_.get()}) {
      // Through the table object (closed as the daily archive leaves it) on
      // the database it was last opened on; a missing table has nothing to
      // empty and is created by the next OpenTables.
      if (!t->Exists()) continue;
      t->Empty();
    }
    return true;
  } catch (const TableError&) {
    return false;
  }
}

void SharedTables::DeleteAllRecords() {
  if (logWriter_) {
    logWriter_(tmInformation, QString::fromLatin1(kNoPhone), 0, kClearingTables, QString());
  } else {
    const QDateTime now = CurrentClock().Now();
    AppendLogRow({now.date(), now.time(), QString(), std::nullopt, tmInformation, kClearingTables, QString()});
  }
  WaitForWriter();
  for (Table* t : {log_.get(), receive_.get(), send_.get(), manage_.get(), response_.get()}) {
    // Row by row from the first: a row another program appends meanwhile is
    // found by the next count.
    while (t->RecordCount() != 0) {
      t->First();
      while (t->HasRow()) t->Delete();
    }
  }
}

void SharedTables::LockTables() {
  // Nothing of the writer's may be left waiting for this lock.
  WaitForWriter();
  Table* const order[] = {users_.get(), log_.get(), receive_.get(), send_.get(), manage_.get(), response_.get()};
  for (std::size_t i = 0; i < std::size(order); ++i) {
    try {
      order[i]->Lock();
    } catch (const TableError&) {
      for (std::size_t j = 0; j < i; ++j) order[j]->Unlock();
      throw;
    }
  }
}

void SharedTables::UnlockTables() {
  for (Table* t : {users_.get(), log_.get(), receive_.get(), send_.get(), manage_.get(), response_.get()}) t->Unlock();
}

void SharedTables::FlushTables() {
  WaitForWriter();
  for (Table* t : {users_.get(), log_.get(), receive_.get(), send_.get(), manage_.get(), response_.get()})
    if (t->IsOpen()) t->Flush();
}

QString SharedTables::GetIMSIByPhone(const QString& phone) {
  if (!users_->IsOpen()) return QString();
  const auto lookup = [&] { return users_->Lookup(QStringLiteral("Phone"), phone, QStringLiteral("IMSI")).toString(); };
  // Under its own lock this object may see changes of its own that nobody
  // else sees yet, and that leave no change mark.
  if (users_->IsLocked()) return lookup();
  const bool sqlite = users_->database().IsSqlite();
  if (sqlite) {
    QByteArray stamp = platform::TableChangeStamp(users_->database(), QString::fromLatin1(kUsersTable));
    if (stamp != imsiStamp_) {
      imsiCache_.clear();
      imsiStamp_ = std::move(stamp);
    }
  } else {
    const auto now = std::chrono::steady_clock::now();
    if (now - imsiSince_ >= std::chrono::seconds(1)) {
      imsiCache_.clear();
      imsiSince_ = now;
    }
  }
  if (const auto it = imsiCache_.find(phone); it != imsiCache_.end()) return it->second;
  QString imsi = lookup();
  // An abonent added by the desk counts from its next message on; on
  // PostgreSQL, where no change mark tells, a phone not found is asked again.
  if (sqlite || !imsi.isEmpty()) {
    if (imsiCache_.size() >= kImsiCacheSize) imsiCache_.clear();
    imsiCache_.emplace(phone, imsi);
  }
  return imsi;
}

// Under this object's own write lock a row goes into the lock's transaction:
// the writer's connection would wait for that very lock. The lock was taken
// after the writer had committed everything (the accessors wait for it), so
// the rows keep their order.
void SharedTables::AppendLogRow(const LogRow& row) {
  if (writer_ && !log_->IsLocked() && writer_->IsOpen(TableWriter::Target::Log)) {
    writer_->Queue(row);
    return;
  }
  WaitForWriter();
  log_->Append(LogRowValues(row));
}

void SharedTables::AppendReceiveRow(const ReceiveRow& row, const std::optional<HeldMessage>& held) {
  if (writer_ && !receive_->IsLocked() && writer_->IsOpen(TableWriter::Target::Receive)) {
    writer_->Queue(row, held);
    return;
  }
  WaitForWriter();
  const QVariant key = receive_->Append(ReceiveRowValues(row));
  // Under the write lock the row waits for the lock's commit, and so its
  // note comes first.
  if (!held || !key.isValid() || !makeNotes_) return;
  if (!notes_) notes_ = makeNotes_();
  if (notes_) notes_->Note({{key.toLongLong(), *held}});
}

}  // namespace core
