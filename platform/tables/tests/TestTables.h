#pragma once

// Table definitions the layer tests build on.

#include "platform/tables/TableDef.h"

namespace platform::testing {

// Every field type; a unique case-insensitive index on a short text, a
// descending index, a case-insensitive index on a field without case.
inline TableDef ItemsDef() {
  return {QStringLiteral("Items"),
          {{QStringLiteral("Id"), FieldType::AutoInc, 0},
           {QStringLiteral("Code"), FieldType::Alpha, 5},
           {QStringLiteral("Day"), FieldType::Date, 0},
           {QStringLiteral("At"), FieldType::Time, 0},
           {QStringLiteral("Count"), FieldType::Integer, 0},
           {QStringLiteral("Flag"), FieldType::Bool, 0},
           {QStringLiteral("Note"), FieldType::Memo, 240},
           {QStringLiteral("Data"), FieldType::Ole, 0}},
          {{QString(), QStringLiteral("Id"), ixPrimary | ixUnique},
           {QStringLiteral("CodeIndex"), QStringLiteral("Code"), ixUnique | ixCaseInsensitive},
           {QStringLiteral("CountIndex"), QStringLiteral("Count"), ixDescending},
           {QStringLiteral("FlagIndex"), QStringLiteral("Flag"), ixCaseInsensitive}}};
}

// A table keyed by a field of the given type, for the order of keys.
inline TableDef KeyedDef(FieldType keyType, int size = 0) {
  return {QStringLiteral("Keyed"),
          {{QStringLiteral("Key"), keyType, size}, {QStringLiteral("Info"), FieldType::Memo, 240}},
          {{QString(), QStringLiteral("Key"), ixPrimary | ixUnique}}};
}

}  // namespace platform::testing
