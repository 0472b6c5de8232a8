#pragma once

#include <QString>

namespace platform {

// The directory that holds everything a Windows machine keeps machine-wide
// (registry hives, installed services, serial port links, locks).
// $QUILLMAR_ROOT when set, otherwise $XDG_DATA_HOME/brakmont, otherwise
// ~/.local/share/brakmont. Never created here: the layers create the
// subdirectories they own.
QString MachineRoot();

// A path below the machine root, joined with "/".
QString MachinePath(const QString& relative);

}  // namespace platform
