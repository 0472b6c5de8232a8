#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// Serial ports are named "COM" + N (1 .. 255). Port N is the link
// <root>/dev/COMN to the real device (/dev/ttyUSB0, /dev/ttyS0, a
// pseudo-terminal); the port exists exactly while that link resolves to a
// character device.

constexpr int kMaxPortNumber = 255;

// N for "COM" + N (case-insensitive, no leading zeros), else nothing.
std::optional<int> PortNumber(const QString& name);

// <root>/dev/COMN for a port name; an absolute path is taken as the device itself.
// Empty for a name that is neither.
QString PortLinkPath(const QString& name, const QString& machineRoot);

// True when the name resolves to a character device.
bool PortExists(const QString& name, const QString& machineRoot);

// The ports present, "COM1" .. "COM255" in ascending order.
QStringList EnumeratePorts(const QString& machineRoot);

}  // namespace platform
