#pragma once

#include <QString>

#include "platform/serial/SerialSettings.h"

namespace desk {

// The desk's serial ports, each in a key of its own below the system's key:
// LOCAL PORT (the cable to a unit) and NMEA PORT (the NMEA relay). Such a key
// holds at most one subkey "ComPort" + N (N = 1 .. 255) with the serial
// layer's values (Port, BaudRate, CustomBaudRate, StopBits, DataBits, Parity,
// FlowControl), in the texts the serial layer reads.
enum class DeskPort { Local = 0, Nmea = 1 };

// "SOFTWARE\...\QUILLMAR SERVER\LOCAL PORT" or "...\NMEA PORT".
QString PortKeyPath(DeskPort port);

// A new port: COM1, 115200 baud, 8 data bits, no parity, 1 stop bit,
// hardware flow control.
platform::SerialSettings DefaultPortSettings();

struct PortKeyContents {
  int number = 1;                      // N of the ComPortN subkey
  platform::SerialSettings settings;   // as stored, or the defaults
  bool created = false;                // there was none: ComPort1 was written with the defaults
  QString error;                       // the stored values did not parse; `settings` are the defaults
};

// The first subkey ComPort1 .. ComPort255 of the port's key; when there is
// none, ComPort1 with the defaults is stored at once. Throws
// platform::RegistryError when the hive cannot be read or written.
PortKeyContents OpenPortKey(const QString& machineRoot, DeskPort port);

// Replaces every ComPortN subkey of the port's key by the one for the port
// of `settings` ("COM" + N), in one update of the hive, so that no reader
// ever sees the key without a port. False (nothing written) when the port is
// no COM1 .. COM255. Throws platform::RegistryError.
bool ReplacePortKey(const QString& machineRoot, DeskPort port, const platform::SerialSettings& settings);

// The stored values of a port, in the order they are written.
QList<std::pair<QString, QString>> PortValues(const platform::SerialSettings& settings);

}  // namespace desk
