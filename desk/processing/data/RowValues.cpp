#include "desk/processing/data/RowValues.h"

#include <QDate>
#include <QTime>

#include "core/tables/Schema.h"
#include "desk/processing/data/DeskTables.h"
#include "platform/tables/Dialect.h"

namespace desk {

QVariantMap RowValues(int table, const QSqlRecord& record) {
  const platform::TableDef& def = core::SharedTableDef(DeskTableName(table));
  QVariantMap out;
  for (const platform::FieldDef& f : def.fields) {
    const int i = record.indexOf(f.name);
    if (i >= 0) out.insert(f.name, platform::detail::FromStored(f, record.value(i)));
  }
  return out;
}

QVariantMap RowValues(int table, const QJsonObject& object) {
  const platform::TableDef& def = core::SharedTableDef(DeskTableName(table));
  QVariantMap out;
  for (const platform::FieldDef& f : def.fields) {
    const QJsonValue v = object.value(f.name);
    if (v.isUndefined()) continue;
    if (v.isNull()) {
      out.insert(f.name, QVariant());
      continue;
    }
    switch (f.type) {
      case platform::FieldType::AutoInc:
      case platform::FieldType::Integer:
        out.insert(f.name, v.toInt());
        break;
      case platform::FieldType::Bool:
        out.insert(f.name, v.toBool());
        break;
      case platform::FieldType::Date:
        out.insert(f.name, QDate::fromString(v.toString(), Qt::ISODate));
        break;
      case platform::FieldType::Time:
        out.insert(f.name, QTime::fromString(v.toString().left(8), QStringLiteral("HH:mm:ss")));
        break;
      case platform::FieldType::Ole:
        out.insert(f.name, QByteArray());  // never read by the desk
        break;
      default: {
        const QString text = v.toString();
        out.insert(f.name, text.isEmpty() ? QVariant() : QVariant(text));
      }
    }
  }
  return out;
}

}  // namespace desk
