#include "tools/scenario/Snapshot.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/tables/Schema.h"
#include "platform/archive/Archive.h"
#include "platform/tables/Table.h"

namespace scenario {

namespace {

QList<Row>* TableRows(Snapshot& s, const QString& name) {
  if (name == QLatin1String(core::kUsersTable)) return &s.users;
  if (name == QLatin1String(core::kLogTable)) return &s.log;
  if (name == QLatin1String(core::kReceiveTable)) return &s.receive;
  if (name == QLatin1String(core::kSendTable)) return &s.send;
  if (name == QLatin1String(core::kManageTable)) return &s.manage;
  if (name == QLatin1String(core::kResponseTable)) return &s.response;
  return nullptr;
}

// The tables named in `only` (every one when it is empty) but those in `skip`.
void ReadTables(Snapshot& s, const platform::Database& db, const QString& source, const QStringList& only,
                const QStringList& skip) {
  for (const platform::TableDef& def : core::SharedTableDefs()) {
    if ((!only.isEmpty() && !only.contains(def.name)) || skip.contains(def.name)) continue;
    QList<Row>* rows = TableRows(s, def.name);
    try {
      platform::Table t(db, def);
      if (!t.Exists()) continue;
      t.Open();
      for (t.First(); !t.Eof(); t.Next()) rows->append({source, t.Row()});
    } catch (const std::exception& e) {
      s.errors << source + ' ' + def.name + ": " + QString::fromUtf8(e.what());
    }
  }
}

}  // namespace

Snapshot ReadSnapshot(const platform::Database& db, const QString& archiveDir) {
  Snapshot s;
  ReadTables(s, db, QStringLiteral("live"), {}, {});
  static const QRegularExpression kDay(QStringLiteral("^(\\d{8})\\.lzh$"));
  for (const QString& name : QDir(archiveDir).entryList({QStringLiteral("*.lzh")}, QDir::Files, QDir::Name)) {
    const auto m = kDay.match(name);
    if (!m.hasMatch()) continue;
    const QString day = m.captured(1);
    s.archives << day;
    QTemporaryDir out;
    try {
      platform::ExpandArchive(QDir(archiveDir).filePath(name), out.path());
    } catch (const std::exception& e) {
      s.errors << name + ": " + QString::fromUtf8(e.what());
      continue;
    }
    // Users of an archive is the same table again: the live one names the fleet.
    ReadTables(s, platform::Database::Sqlite(out.path()), day, {}, {QString::fromLatin1(core::kUsersTable)});
  }
  return s;
}

Snapshot ReadLiveTables(const platform::Database& db, const QStringList& tables) {
  Snapshot s;
  ReadTables(s, db, QStringLiteral("live"), tables, {});
  return s;
}

}  // namespace scenario
