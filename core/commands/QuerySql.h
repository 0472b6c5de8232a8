#pragma once

// The SQL of a query over the Receive table, with its values bound, on a
// table file of a daily archive or on the live table.

#include <QString>
#include <QStringList>

#include "core/commands/QueryRequest.h"
#include "platform/tables/Database.h"

namespace core::commands {

// The statement of a query type, one line per condition; empty for any type
// but 0 (by abonent, class and date). Field and table names come from the
// schema only; every value is a bound parameter.
QStringList BuildQuerySql(int type);

// The Message of every Receive row that `sql` selects for `request`, in the
// order of the rows' numbers. Opens a connection of its own in the calling
// thread for this run and closes it again. Throws platform::TableError when
// the table cannot be opened or read.
//   RunQuery: the live table of `db` (SQLite files or PostgreSQL).
//   RunQueryOnFile: a standalone SQLite file holding a Receive table.
QStringList RunQuery(const platform::Database& db, const QStringList& sql, const QueryRequest& request);
QStringList RunQueryOnFile(const QString& file, const QStringList& sql, const QueryRequest& request);

}  // namespace core::commands
