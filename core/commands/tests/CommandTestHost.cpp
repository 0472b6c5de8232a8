#include "core/commands/tests/CommandTestHost.h"

#include <QDeadlineTimer>
#include <QDir>

#include "core/tables/Schema.h"
#include "platform/archive/Archive.h"
#include "platform/tables/Table.h"

namespace core::commands::testing {

CommandTestHost::CommandTestHost(const platform::testing::TestStore& store, const QString& archiveDir_)
    : tables(store.Connection()), writer(tables, binDir.path()), archiveDir(archiveDir_) {
  tables.SetBusyTimeoutMs(store.BusyTimeoutMs());
  tables.OpenTables(store.Dir());
}

void CommandTestHost::CloseChannel(int channel) {
  channelCalls << QStringLiteral("close %1").arg(channel);
  openChannels.erase(channel);
}

void CommandTestHost::CheckChannel(int channel) {
  channelCalls << QStringLiteral("check %1").arg(channel);
  openChannels.insert(channel);
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  QDeadlineTimer deadline(timeout.count());
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

QList<QVariantMap> Rows(platform::Table& table) {
  QList<QVariantMap> rows;
  for (table.First(); !table.Eof(); table.Next()) rows.append(table.Row());
  return rows;
}

QStringList LogMessages(SharedTables& tables) {
  QStringList out;
  for (const QVariantMap& row : Rows(tables.LogTable())) out << row.value(QStringLiteral("Message")).toString();
  return out;
}

void AppendMessages(platform::Table& receive, const QList<StoredMessage>& messages) {
  for (const StoredMessage& m : messages)
    receive.Append({{QStringLiteral("DateEvent"), m.date},
                    {QStringLiteral("TimeEvent"), m.time},
                    {QStringLiteral("Phone"), m.phone},
                    {QStringLiteral("IMSI"), QStringLiteral("250990000000001")},
                    {QStringLiteral("Port"), 1},
                    {QStringLiteral("ClassMessage"), m.classMessage},
                    {QStringLiteral("Message"), m.message},
                    {QStringLiteral("Other"), QStringLiteral("SMS CANNEL")}});
}

void WriteDailyArchive(const QString& archiveDir, const QDate& day, const QList<StoredMessage>& messages) {
  QTemporaryDir work;
  const QString live = work.filePath(QStringLiteral("live"));
  const QString stage = work.filePath(QStringLiteral("stage"));
  QDir().mkpath(live);
  QDir().mkpath(stage);
  QStringList files;
  for (const char* name : {kLogTable, kReceiveTable}) {
    platform::Table table(platform::Database::Sqlite(live), SharedTableDef(QString::fromLatin1(name)));
    table.Create();
    if (QLatin1String(name) == QLatin1String(kReceiveTable)) {
      table.Open();
      table.Lock();  // one transaction for all the rows
      AppendMessages(table, messages);
      table.Unlock();
    }
    files << stage + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".db");
    table.SnapshotTo(files.last());
  }
  QDir().mkpath(archiveDir);
  platform::WriteArchive(archiveDir + QLatin1Char('/') + day.toString(QStringLiteral("yyyyMMdd")) +
                             QStringLiteral(".lzh"),
                         files, true);
}

}  // namespace core::commands::testing
