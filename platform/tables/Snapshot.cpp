// Table::SnapshotTo: one table copied into a standalone SQLite file, from
// either engine, for the daily archive.

#include <QFile>
#include <QSqlQuery>

#include "platform/tables/Connection.h"
#include "platform/tables/Dialect.h"
#include "platform/tables/Table.h"

namespace platform {

using detail::Connection;
using detail::Quote;

namespace {

// The highest AutoInc number the source table has given out, 0 when none.
qlonglong AutoIncCounter(Connection& c, const TableDef& def, const QString& op) {
  const FieldDef& key = def.PrimaryField();
  if (key.type != FieldType::AutoInc) return 0;
  const QList<QSqlRecord> rows =
      c.IsSqlite() ? c.Rows(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {def.name}, op)
                   : c.Rows(QStringLiteral("SELECT pg_sequence_last_value(CAST(pg_get_serial_sequence(?, ?) AS regclass))"),
                            {Quote(def.name), key.name}, op);
  return rows.isEmpty() ? 0 : rows.first().value(0).toLongLong();
}

void RemoveFile(const QString& path, const QString& table, const QString& op) {
  if (QFile::exists(path) && !QFile::remove(path))
    throw TableError(table, op, QStringLiteral("cannot replace %1").arg(path));
}

}  // namespace

void Table::SnapshotTo(const QString& file) {
  const QString op = QStringLiteral("snapshot");
  for (const QString& suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
    RemoveFile(file + suffix, Name(), op);
  CheckThread(op);
  std::unique_ptr<Connection> temporary;
  if (!conn_) temporary = std::make_unique<Connection>(db_, Name(), op, false);
  Connection& source = conn_ ? *conn_ : *temporary;
  const QStringList stored = detail::StoredFieldNames(source, Name(), op);
  for (const FieldDef& f : def_.fields)
    if (!stored.contains(f.name)) throw TableError(Name(), op, QStringLiteral("the stored table has no field %1").arg(f.name));
  {
    Connection target(file, Name(), op);
    target.Run(QStringLiteral("BEGIN"), op);
    for (const QString& sql : detail::CreateStatements(def_, Database::Engine::Sqlite)) target.Run(sql, op);

    QStringList columns, marks;
    for (const FieldDef& f : def_.fields) {
      columns << Quote(f.name);
      marks << QStringLiteral("?");
    }
    const QString list = columns.join(QStringLiteral(", "));
    QSqlQuery insert = target.Prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                          .arg(Quote(Name()), list, marks.join(QStringLiteral(", "))),
                                      op);
    QSqlQuery rows = source.Run(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                    .arg(list, Quote(Name()), Quote(def_.PrimaryField().name)),
                                {}, op);
    while (rows.next()) {
      QVariantList values;
      for (int i = 0; i < def_.fields.size(); ++i) {
        const FieldDef& f = def_.fields[i];
        const QVariant v = rows.isNull(i) ? QVariant() : detail::FromStored(f, rows.value(i));
        values << detail::ToStored(f, v, Database::Engine::Sqlite, false, Name(), op);
      }
      target.Exec(insert, values, op);
    }
    rows.finish();
    insert.finish();

    if (const qlonglong counter = AutoIncCounter(source, def_, op); counter > 0) {
      target.Run(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"), {Name()}, op);
      target.Run(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"), {Name(), counter}, op);
    }
    target.Run(QStringLiteral("COMMIT"), op);
  }
}

}  // namespace platform
