#pragma once

// The tables as the checks read them: the live tables and every daily
// archive of the machine, each row tagged with where it was found.

#include <QList>
#include <QString>
#include <QVariantMap>

#include "platform/tables/Database.h"

namespace scenario {

struct Row {
  QString source;  // "live" or the archive's day "yyyyMMdd"
  QVariantMap values;
  QVariant operator[](const char* field) const { return values.value(QString::fromLatin1(field)); }
};

struct Snapshot {
  QList<Row> users, log, receive, send, manage, response;
  QStringList archives;  // days "yyyyMMdd" found in the archive directory
  QStringList errors;    // archives or tables that could not be read
};

// Reads the live tables through `db` and every "<yyyyMMdd>.lzh" archive of
// `archiveDir` (expanded into a temporary directory).
Snapshot ReadSnapshot(const platform::Database& db, const QString& archiveDir);
// Reads only the named live tables; a table that cannot be read is left
// empty and named in `errors`.
Snapshot ReadLiveTables(const platform::Database& db, const QStringList& tables);

}  // namespace scenario
