#include "platform/tables/TableError.h"

namespace platform {

namespace {
std::string Compose(const QString& table, const QString& operation, const QString& detail) {
  const QString who = table.isEmpty() ? QStringLiteral("tables") : QStringLiteral("table %1").arg(table);
  return QStringLiteral("%1: %2: %3").arg(who, operation, detail).toStdString();
}
}  // namespace

TableError::TableError(const QString& table, const QString& operation, const QString& detail)
    : std::runtime_error(Compose(table, operation, detail)),
      table_(table),
      operation_(operation),
      detail_(detail) {}

}  // namespace platform
