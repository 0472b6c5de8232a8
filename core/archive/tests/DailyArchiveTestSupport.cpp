#include "core/archive/tests/DailyArchiveTestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>

#include "core/tables/Schema.h"
#include "platform/archive/Archive.h"

namespace core::testing {

namespace {
const QString kClearingRow = QString::fromUtf8("Производится очистка таблиц...");
}

void TestHost::AtClearing() {
  if (!atClearing) return;
  auto once = std::move(atClearing);
  atClearing = nullptr;
  once();
}

void TestHost::WriteLogMessage(int type, const QString& phone, int port, const QString& message,
                               const QString& detail) {
  if (message == kClearingRow) AtClearing();
  writer_.WriteLogMessage(type, phone, port, message, detail);
}

bool TestHost::EmptyTables() {
  AtClearing();
  return emptyTables ? emptyTables() : ArchiveHost::EmptyTables();
}

QString TestHost::EventText(const QString& text, platform::EventType type) {
  const char* kind = type == platform::EventType::Error     ? "error"
                     : type == platform::EventType::Warning ? "warning"
                                                            : "info";
  return QStringLiteral("%1: %2").arg(QLatin1String(kind), text);
}

QStringList Digest(platform::Table& table) {
  QStringList rows;
  for (table.First(); !table.Eof(); table.Next()) {
    QStringList parts;
    for (const platform::FieldDef& f : table.Definition().fields) {
      const QVariant v = table.Value(f.name);
      if (v.isNull()) continue;
      QString text;
      if (v.typeId() == QMetaType::QDate)
        text = v.toDate().toString(Qt::ISODate);
      else if (v.typeId() == QMetaType::QTime)
        text = v.toTime().toString(Qt::ISODate);
      else
        text = v.toString();
      parts << f.name + QLatin1Char('=') + text;
    }
    rows << parts.join(QLatin1Char('|'));
  }
  return rows;
}

QStringList Messages(platform::Table& table, const QString& field) {
  QStringList texts;
  for (table.First(); !table.Eof(); table.Next()) texts << table.Value(field).toString();
  return texts;
}

ArchiveWorld::ArchiveWorld(Engine engine, int busyTimeoutMs)
    : store(engine, busyTimeoutMs),
      tables(store.Connection()),
      writer(tables, root.filePath(QStringLiteral("QUILLMAR SERVER"))),
      host(tables, writer, setting, root.path()) {
  setting.Bin_Dir = root.filePath(QStringLiteral("QUILLMAR SERVER"));
  setting.Data_Dir = store.Dir();
  setting.Arhiv_Dir = setting.Bin_Dir + QStringLiteral("/ARHIV");
  setting.Database = store.Connection();
  setting.Root_Phone = QStringLiteral("+380501112200");
  setting.Arhiv_Base = 1;
  setting.Clear_Base = 1;
  QDir().mkpath(setting.Arhiv_Dir);
  QDir().mkpath(setting.Bin_Dir + QStringLiteral("/LOG"));
  tables.SetBusyTimeoutMs(busyTimeoutMs);
  tables.SetLogWriter([this](int type, const QString& phone, int port, const QString& message,
                             const QString& detail) { host.WriteLogMessage(type, phone, port, message, detail); });
}

void ArchiveWorld::Open() { tables.OpenTables(setting.Data_Dir); }

void ArchiveWorld::Seed() {
  tables.UserTable().Append({{"Phone", "+380501112233"}, {"IMSI", "255011234567890"}, {"Manage", true}});
  writer.WriteLogMessage(0, "0", 0, QString::fromUtf8("Служба запущена"), QString());
  writer.WriteLogMessage(1, "+380501112233", 3, QString::fromUtf8("Запрос не имеет данных"), "QUERY");
  const QDateTime now = clock.Now();
  tables.AppendReceiveRow({now.date(), now.time(), "+380501112233", "255011234567890", 3, 4, "$GPS,1,N5026.1", "SMS CANNEL"});
  tables.AppendReceiveRow({now.date(), now.time(), "+380501112233", "255011234567890", 0, 0, "$ALARM,2", "IP CANNEL"});
  tables.SendTable().Append({{"Phone", "+380501112233"}, {"Message", "STATUS"}, {"SendStatus", 2}});
  tables.CommandTable().Append({{"Command", "QUERY,+380501112233,4"}, {"CommandStatus", 2}});
  tables.ResponseTable().Append({{"Phone", "+380501112233"}, {"Request", "R1"}, {"Message", "$GPS,1"}});
}

void ArchiveWorld::CrossMidnight() {
  archive.SetLastLogDay(DateText(clock.Now().date()));
  clock.Set(QDateTime(clock.Now().date().addDays(1), QTime(0, 0, 1)));
}

platform::Table& ArchiveWorld::ByName(const QString& name) {
  if (name == "Log") return tables.LogTable();
  if (name == "Users") return tables.UserTable();
  if (name == "Receive") return tables.ReceiveTable();
  if (name == "Send") return tables.SendTable();
  if (name == "Manage") return tables.CommandTable();
  return tables.ResponseTable();
}

QString ArchiveWorld::ArchiveOf(const QDate& day) const {
  return QDir(setting.Arhiv_Dir).filePath(day.toString(u"yyyyMMdd") + ".lzh");
}

QStringList ArchiveWorld::ArchiveFiles() const {
  return QDir(setting.Arhiv_Dir).entryList({"*.lzh"}, QDir::Files, QDir::Name);
}

QString ArchiveWorld::Expand(const QString& archivePath) {
  expanded_.push_back(std::make_unique<QTemporaryDir>());
  const QString dir = expanded_.back()->path();
  platform::ExpandArchive(archivePath, dir);
  return dir;
}

QStringList ArchiveWorld::ArchivedDigest(const QString& dir, const QString& table) {
  platform::Table t(platform::Database::Sqlite(dir), SharedTableDef(table));
  t.Open();
  return Digest(t);
}

// ---- ThreadPeer ----------------------------------------------------------------

ThreadPeer::ThreadPeer(const TestStore& store, const QString& table)
    : thread_([this, &store, table] { Run(store, table); }) {}

ThreadPeer::~ThreadPeer() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void ThreadPeer::Run(const TestStore& store, const QString& table) {
  platform::testing::Peer peer(store, table);
  std::unique_lock lock(mutex_);
  for (;;) {
    cv_.wait(lock, [this] { return quit_ || !commands_.empty(); });
    if (commands_.empty()) return;
    const QString command = commands_.front();
    commands_.pop_front();
    lock.unlock();
    const QString reply = peer.Ask(command);
    lock.lock();
    replies_.push_back(reply);
    cv_.notify_all();
  }
}

void ThreadPeer::AskLater(const QString& command) {
  {
    std::lock_guard lock(mutex_);
    commands_.push_back(command);
  }
  cv_.notify_all();
}

QString ThreadPeer::Reply() {
  std::unique_lock lock(mutex_);
  if (!cv_.wait_for(lock, std::chrono::seconds(20), [this] { return !replies_.empty(); }))
    return QStringLiteral("error no reply");
  const QString reply = replies_.front();
  replies_.pop_front();
  return reply;
}

QString ThreadPeer::Ask(const QString& command) {
  AskLater(command);
  return Reply();
}

}  // namespace core::testing
