#pragma once

// Internal to the table layer: what differs between the two engines, the
// statements that build a table and the form in which values are stored.

#include <QStringList>
#include <QVariant>

#include "platform/tables/Database.h"
#include "platform/tables/TableDef.h"

namespace platform::detail {

class Connection;

// CREATE TABLE and CREATE INDEX statements for `def`.
QStringList CreateStatements(const TableDef& def, Database::Engine engine);

// The name an index has in the engine: secondary index names only need to be
// unique per table in the definition, PostgreSQL wants them unique per schema.
QString EngineIndexName(const QString& table, const QString& index);

// The value to bind for `field`. Empty texts and bytes become null; Alpha
// texts are cut to the field's size when `cut`. Throws TableError (naming
// `table` and `op`) for a value that does not fit the field's type.
QVariant ToStored(const FieldDef& field, const QVariant& value, Database::Engine engine, bool cut,
                  const QString& table, const QString& op);
// The value a program sees for what the engine returned.
QVariant FromStored(const FieldDef& field, const QVariant& raw);

// `text` cut to `n` characters (code points, as the engines count them).
QString CutToChars(const QString& text, int n);

bool TableExists(Connection& c, const QString& table, const QString& op);
// Names of the fields the stored table has. A name that is not among them
// must never reach SQLite in double quotes: SQLite takes an unknown "name"
// for a string literal, so SELECT "Extra" on a table without it gives the text
// Extra instead of an error.
QStringList StoredFieldNames(Connection& c, const QString& table, const QString& op);
// Fields and indexes as the engine's catalogue describes them.
TableDef ReadCatalog(Connection& c, const QString& table, const QString& op);

}  // namespace platform::detail
