#pragma once

#include <QList>

#include "desk/shell/DeskSettings.h"
#include "desk/shell/ServerList.h"

namespace desk {

// Takes the settings dialog's values over into `setting`: the Servers text
// from the grid's rows, then every option of the dialog. A grid row that
// cannot be stored leaves Servers as it was (the result names the row) but
// the other options are still taken: one bad row does not lose the
// operator's other changes. Bin_Dir, Data_Dir, Database and
// Dispatch_All_Request have no control and stay.
ServersText ApplySettingValues(const DeskSetting& controls, const QList<ServerRow>& rows, DeskSetting& setting);

// The grid's rows for a server list, row i = entry i.
QList<ServerRow> ServerRowsOf(const ServerBroker& broker);

}  // namespace desk
