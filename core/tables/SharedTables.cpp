#include "core/tables/SharedTables.h"

#include "core/tables/CodedValues.h"
#include "core/tables/Schema.h"
#include "core/text/Clock.h"

namespace core {

using platform::Database;
using platform::Table;
using platform::TableError;

namespace {
const QString kClearingTables = QString::fromUtf8("Производится очистка таблиц...");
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

SharedTables::~SharedTables() = default;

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
    t->Open();
    if (groupCommit_ && (t == log_.get() || t == receive_.get())) t->SetGroupCommit(true, lostRow_);
  }
}

void SharedTables::SetGroupCommit(platform::Table::LostRowHandler lost) {
  groupCommit_ = true;
  lostRow_ = std::move(lost);
  for (Table* t : {log_.get(), receive_.get()})
    if (t->IsOpen()) t->SetGroupCommit(true, lostRow_);
}

bool SharedTables::CommitGroupedRows() {
  bool all = true;
  for (Table* t : {log_.get(), receive_.get()})
    if (t->IsOpen()) all = t->CommitGroup() && all;
  return all;
}

void SharedTables::WhenRowsDurable(std::function<void(bool durable)> done) {
  Table* receive = receive_.get();
  auto afterLog = [receive, done = std::move(done)](bool logDurable) mutable {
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
  for (Table* t : {users_.get(), log_.get(), send_.get(), receive_.get(), manage_.get(), response_.get()}) t->Close();
}

bool SharedTables::EmptyTables() {
  if (!placed_) return false;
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
  for (Table* t : {users_.get(), log_.get(), receive_.get(), send_.get(), manage_.get(), response_.get()})
    if (t->IsOpen()) t->Flush();
}

QString SharedTables::GetIMSIByPhone(const QString& phone) {
  if (!users_->IsOpen()) return QString();
  return users_->Lookup(QStringLiteral("Phone"), phone, QStringLiteral("IMSI")).toString();
}

void SharedTables::AppendLogRow(const LogRow& row) {
  QVariantMap values{{QStringLiteral("DateEvent"), row.dateEvent},
                     {QStringLiteral("TimeEvent"), row.timeEvent},
                     {QStringLiteral("TypeMessage"), row.typeMessage},
                     {QStringLiteral("Message"), row.message},
                     {QStringLiteral("Other"), row.other}};
  if (!row.phone.isEmpty()) values.insert(QStringLiteral("Phone"), row.phone);
  if (row.port) values.insert(QStringLiteral("Port"), *row.port);
  log_->Append(values);
}

void SharedTables::AppendReceiveRow(const ReceiveRow& row) {
  receive_->Append({{QStringLiteral("DateEvent"), row.dateEvent},
                    {QStringLiteral("TimeEvent"), row.timeEvent},
                    {QStringLiteral("Phone"), row.phone},
                    {QStringLiteral("IMSI"), row.imsi},
                    {QStringLiteral("Port"), row.port},
                    {QStringLiteral("ClassMessage"), row.classMessage},
                    {QStringLiteral("Message"), row.message},
                    {QStringLiteral("Other"), row.other}});
}

}  // namespace core
