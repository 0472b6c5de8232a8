#include "desk/processing/data/DeskTables.h"

#include <QCryptographicHash>

namespace desk {

namespace {

const std::array<const char*, kDeskTableCount> kNames{"Log", "Receive", "Send", "Manage", "Response"};

// The fields of each table that stay as they were inserted.
QStringList StableFields(int index) {
  switch (index) {
    case kManageIndex:
      return {QStringLiteral("Command")};
    case kResponseIndex:
      return {QStringLiteral("Request"), QStringLiteral("Message")};
    default:
      return {QStringLiteral("Phone"), QStringLiteral("Message")};
  }
}

}  // namespace

QString DeskTableName(int index) { return QString::fromLatin1(kNames.at(static_cast<std::size_t>(index))); }

QString RowFingerprint(int index, const QVariantMap& row) {
  QStringList parts;
  for (const QString& field : StableFields(index)) parts << row.value(field).toString();
  return QString::fromLatin1(
      QCryptographicHash::hash(parts.join(QChar(0x1F)).toUtf8(), QCryptographicHash::Md5).toHex());
}

}  // namespace desk
