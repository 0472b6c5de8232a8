#pragma once

// The six shared tables: fields in order with types and sizes, the primary
// index on the first field, the secondary indexes by name and options.

#include <QList>
#include <QString>

#include "platform/tables/TableDef.h"

namespace core {

inline constexpr char kLogTable[] = "Log";
inline constexpr char kUsersTable[] = "Users";
inline constexpr char kReceiveTable[] = "Receive";
inline constexpr char kSendTable[] = "Send";
inline constexpr char kManageTable[] = "Manage";
inline constexpr char kResponseTable[] = "Response";

// Options of the indexes.
inline constexpr int kPrimaryIndex = platform::ixPrimary | platform::ixUnique;       // 3
inline constexpr int kSecondaryIndex = platform::ixCaseInsensitive;                  // 8
inline constexpr int kUniqueSecondaryIndex = platform::ixUnique | platform::ixCaseInsensitive;  // 10

// All six in the order in which they are created: Log, Users, Receive, Send,
// Manage, Response.
const QList<platform::TableDef>& SharedTableDefs();
// One of them by name; throws std::out_of_range for another name.
const platform::TableDef& SharedTableDef(const QString& name);

}  // namespace core
