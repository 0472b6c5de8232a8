#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace platform {

enum class StopBits { One, OneAndHalf, Two };
enum class Parity { None, Odd, Even, Mark, Space };
enum class FlowControl { None, Hardware, Software };

// The line settings of a serial port, as a panel's serial settings store keeps
// them: every value is a text ("115200", "8", "None", "1", "Hardware").
struct SerialSettings {
  QString port = QStringLiteral("COM1");  // "COM" + N, or an absolute device path
  int baudRate = 9600;                    // bits per second, custom rates included
  int dataBits = 8;                       // 5 .. 8
  StopBits stopBits = StopBits::One;
  Parity parity = Parity::None;
  FlowControl flowControl = FlowControl::None;

  bool operator==(const SerialSettings&) const = default;
};

// Returns the stored text of a value, or nothing when the value is absent.
using SerialValueLookup = std::function<std::optional<QString>(const QString& valueName)>;

// Either the settings or the reason they could not be read, naming the value.
using SerialSettingsResult = std::variant<SerialSettings, QString>;

// Reads `Port`, `BaudRate` (with `CustomBaudRate` when it says "Custom"),
// `StopBits`, `DataBits`, `Parity` and `FlowControl`. An absent value keeps its
// default (COM1, 9600, 8 data bits, 1 stop bit, no parity, no flow control),
// so a store that never saved a value still yields a usable port. A value that
// is present but does not parse is an error naming the value and its text.
SerialSettingsResult ParseSerialSettings(const SerialValueLookup& lookup);

// The texts the store writes for each setting (the inverse of the parser).
QString BaudRateText(int baudRate);  // "115200", or "Custom" for a non-standard rate
QString StopBitsText(StopBits value);
QString ParityText(Parity value);
QString FlowControlText(FlowControl value);

// The baud rates the store writes by name; any other rate is stored as
// "Custom" with its number in `CustomBaudRate`.
bool IsStandardBaudRate(int baudRate);

}  // namespace platform
