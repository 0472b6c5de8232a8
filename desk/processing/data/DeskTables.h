#pragma once

// The five tables the desk watches, by the index every array of the
// processing uses, and what the desk keeps of their rows.

#include <QList>
#include <QString>
#include <QVariantMap>

#include <array>

namespace desk {

enum DeskTableIndex : int { kLogIndex = 0, kReceiveIndex = 1, kSendIndex = 2, kManageIndex = 3, kResponseIndex = 4 };
inline constexpr int kDeskTableCount = 5;

// "Log", "Receive", "Send", "Manage", "Response".
QString DeskTableName(int index);

// A row of a watched table, as the dispatch gets it.
struct DeskRow {
  int nmbr = 0;
  QVariantMap values;  // every field by name, typed as the table layer gives them
};

// A short mark of the texts of a row that nobody changes once it is written
// (the service rewrites the dates and statuses of Send and Manage rows), so
// that a row number that now names another row is noticed: the table was
// emptied and its numbering started again. Hex MD5 of those texts joined by
// the unit separator, the same on the server (md5 of the same join in SQL).
QString RowFingerprint(int index, const QVariantMap& row);

}  // namespace desk
