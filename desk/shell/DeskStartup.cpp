#include "DeskStartup.h"

#include <QDir>

#include "core/tables/Schema.h"
#include "desk/shell/DeskSettings.h"
#include "platform/tables/Table.h"

namespace desk {

platform::Database DeskDatabase(const DeskSetting& setting) {
  return platform::ChooseDatabase(setting.Database, setting.Data_Dir);
}

QStringList DeskDirectories(const DeskSetting& setting) {
  return {setting.Data_Dir, setting.Data_Dir + "/NMEA", setting.Bin_Dir + "/MAP", setting.Bin_Dir + "/MAP/PRINT MAP",
          setting.Bin_Dir + "/LOG"};
}

QStringList CreateDeskDirectories(const DeskSetting& setting) {
  QStringList failed;
  for (const QString& dir : DeskDirectories(setting))
    if (!QDir().mkpath(dir)) failed << dir;
  return failed;
}

bool CreateUsersTableIfMissing(const platform::Database& db) {
  platform::Table users(db, core::SharedTableDef(QString::fromLatin1(core::kUsersTable)));
  return users.CreateIfMissing();
}

bool LocalTablesExist(const platform::Database& db) {
  try {
    platform::Table log(db, core::SharedTableDef(QString::fromLatin1(core::kLogTable)));
    return log.Exists();
  } catch (const platform::TableError&) {
    return false;
  }
}

int CorrectProtocolChoice(int chosen, bool localTablesExist) {
  if (chosen == 0) return localTablesExist ? 0 : 2;
  return 2;
}

}  // namespace desk
