#pragma once

#include <QString>
#include <QStringList>

#include "platform/tables/Database.h"

namespace desk {

struct DeskSetting;

// The engine of the tables, chosen from Database as every program chooses it.
platform::Database DeskDatabase(const DeskSetting& setting);

// The directories the desk works in, created when missing: Data_Dir,
// Data_Dir/NMEA, Bin_Dir/MAP, Bin_Dir/MAP/PRINT MAP, Bin_Dir/LOG. Returns
// those that could not be made.
QStringList DeskDirectories(const DeskSetting& setting);
QStringList CreateDeskDirectories(const DeskSetting& setting);

// Creates the Users table with the shared schema when it does not exist;
// true when this call created it. Throws platform::TableError.
bool CreateUsersTableIfMissing(const platform::Database& db);

// The local tables are there: the Log table exists where the tables are.
bool LocalTablesExist(const platform::Database& db);

// The protocol box's choice corrected: local tables only where they exist,
// and of the remote transports only TCP (2) is offered.
int CorrectProtocolChoice(int chosen, bool localTablesExist);

}  // namespace desk
