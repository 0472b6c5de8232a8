#include "platform/tables/TableDef.h"

#include <QSet>

#include "platform/tables/TableError.h"

namespace platform {

const FieldDef* TableDef::Field(const QString& fieldName) const {
  for (const FieldDef& f : fields)
    if (f.name == fieldName) return &f;
  return nullptr;
}

const IndexDef* TableDef::PrimaryIndex() const {
  for (const IndexDef& i : indexes)
    if (i.options & ixPrimary) return &i;
  return nullptr;
}

const FieldDef& TableDef::PrimaryField() const {
  const IndexDef* primary = PrimaryIndex();
  const FieldDef* field = primary ? Field(primary->field) : nullptr;
  if (!field) throw TableError(name, QStringLiteral("definition"), QStringLiteral("no primary index"));
  return *field;
}

namespace {
bool BadName(const QString& n) { return n.isEmpty() || n.contains(QLatin1Char('"')) || n.contains(QChar(0)); }
}  // namespace

void TableDef::Validate() const {
  const QString op = QStringLiteral("definition");
  auto fail = [&](const QString& why) { throw TableError(name, op, why); };
  if (BadName(name)) fail(QStringLiteral("bad table name"));
  if (fields.isEmpty()) fail(QStringLiteral("no fields"));
  QSet<QString> seen;
  for (const FieldDef& f : fields) {
    if (BadName(f.name)) fail(QStringLiteral("bad field name \"%1\"").arg(f.name));
    if (seen.contains(f.name)) fail(QStringLiteral("field %1 defined twice").arg(f.name));
    seen.insert(f.name);
    if (f.type == FieldType::Alpha && f.size <= 0) fail(QStringLiteral("field %1 has no size").arg(f.name));
  }
  int primaries = 0;
  QSet<QString> indexNames;
  for (const IndexDef& i : indexes) {
    if (!Field(i.field)) fail(QStringLiteral("index on unknown field %1").arg(i.field));
    if (i.options & ixPrimary) {
      ++primaries;
      continue;
    }
    if (BadName(i.name)) fail(QStringLiteral("secondary index on %1 has a bad name").arg(i.field));
    if (indexNames.contains(i.name)) fail(QStringLiteral("index %1 defined twice").arg(i.name));
    indexNames.insert(i.name);
  }
  if (primaries != 1) fail(QStringLiteral("%1 primary indexes, need exactly one").arg(primaries));
  const FieldDef& key = PrimaryField();
  for (const FieldDef& f : fields)
    if (f.type == FieldType::AutoInc && &f != &key)
      fail(QStringLiteral("AutoInc field %1 is not the primary key").arg(f.name));
}

QString FieldTypeName(FieldType type) {
  switch (type) {
    case FieldType::AutoInc: return QStringLiteral("AutoInc");
    case FieldType::Date: return QStringLiteral("Date");
    case FieldType::Time: return QStringLiteral("Time");
    case FieldType::Alpha: return QStringLiteral("Alpha");
    case FieldType::Integer: return QStringLiteral("Integer");
    case FieldType::Bool: return QStringLiteral("Bool");
    case FieldType::Memo: return QStringLiteral("Memo");
    case FieldType::Ole: return QStringLiteral("Ole");
  }
  return QStringLiteral("?");
}

bool IsTextType(FieldType type) { return type == FieldType::Alpha || type == FieldType::Memo; }

}  // namespace platform
