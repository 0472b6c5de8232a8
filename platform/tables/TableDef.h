#pragma once

#include <QList>
#include <QString>

namespace platform {

enum class FieldType {
  AutoInc,  // 32-bit integer assigned by the table on insert; only as the primary key field
  Date,     // QDate
  Time,     // QTime, whole seconds
  Alpha,    // text of at most `size` characters; longer texts are cut when stored
  Integer,  // signed 32-bit
  Bool,
  Memo,     // text of any length (`size` is kept as declared, it limits nothing)
  Ole,      // bytes (QByteArray)
};

struct FieldDef {
  QString name;
  FieldType type = FieldType::Integer;
  int size = 0;  // characters for Alpha; declared size for Memo; 0 otherwise

  bool operator==(const FieldDef&) const = default;
};

// Index option bits.
enum IndexOption : int {
  ixPrimary = 1,
  ixUnique = 2,
  ixDescending = 4,
  ixCaseInsensitive = 8,
};

struct IndexDef {
  QString name;  // empty for the primary index
  QString field;
  int options = 0;

  bool operator==(const IndexDef&) const = default;
};

// A table as the programs define it. Exactly one index carries ixPrimary; it
// covers one field, and navigation runs in the order of that field.
struct TableDef {
  QString name;
  QList<FieldDef> fields;
  QList<IndexDef> indexes;

  const FieldDef* Field(const QString& fieldName) const;
  const IndexDef* PrimaryIndex() const;
  const FieldDef& PrimaryField() const;  // throws TableError when there is none

  // Throws TableError when the definition cannot be built on the engines:
  // empty or duplicate names, a name with a double quote or NUL, no or several
  // primary indexes, an index on a field that is not defined, an AutoInc field
  // that is not the primary key, an Alpha field without a size.
  void Validate() const;

  bool operator==(const TableDef&) const = default;
};

QString FieldTypeName(FieldType type);

// Whether the case-insensitive option can take effect on a field of this type:
// only texts have a case. On other types the engines build a plain index and
// the catalogue reads the option back as absent.
bool IsTextType(FieldType type);

}  // namespace platform
