#pragma once

#include <QJsonObject>
#include <QSqlRecord>
#include <QVariantMap>

namespace desk {

// A watched table's row as the table layer gives its fields (dates as QDate,
// times as QTime, empty fields null): from a statement's record, or from the
// JSON object the remote server returns for it.
QVariantMap RowValues(int table, const QSqlRecord& record);
QVariantMap RowValues(int table, const QJsonObject& object);

}  // namespace desk
