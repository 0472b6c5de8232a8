#include "SerialSettings.h"

#include <array>

namespace platform {
namespace {

constexpr std::array kStandardBaudRates{110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                        19200, 38400, 56000, 57600, 115200, 128000, 256000};

template <typename Enum, std::size_t N>
struct TextTable {
  std::array<std::pair<const char*, Enum>, N> rows;

  std::optional<Enum> find(const QString& text) const {
    for (const auto& [name, value] : rows)
      if (text == QLatin1String(name)) return value;
    return std::nullopt;
  }
  QString text(Enum value) const {
    for (const auto& [name, v] : rows)
      if (v == value) return QString::fromLatin1(name);
    return {};
  }
};

constexpr TextTable<StopBits, 3> kStopBits{{{{"1", StopBits::One}, {"1.5", StopBits::OneAndHalf}, {"2", StopBits::Two}}}};
constexpr TextTable<Parity, 5> kParity{{{{"None", Parity::None},
                                         {"Odd", Parity::Odd},
                                         {"Even", Parity::Even},
                                         {"Mark", Parity::Mark},
                                         {"Space", Parity::Space}}}};
constexpr TextTable<FlowControl, 3> kFlowControl{
    {{{"Hardware", FlowControl::Hardware}, {"Software", FlowControl::Software}, {"None", FlowControl::None}}}};

QString invalid(const QString& name, const QString& text, const char* expected) {
  return QStringLiteral("serial setting %1 has the invalid text \"%2\" (expected %3)")
      .arg(name, text, QLatin1String(expected));
}

std::optional<int> positiveNumber(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok, 10);
  if (!ok || value <= 0) return std::nullopt;
  return value;
}

}  // namespace

bool IsStandardBaudRate(int baudRate) {
  for (int rate : kStandardBaudRates)
    if (rate == baudRate) return true;
  return false;
}

SerialSettingsResult ParseSerialSettings(const SerialValueLookup& lookup) {
  SerialSettings s;

  if (auto port = lookup(QStringLiteral("Port"))) {
    if (port->trimmed().isEmpty()) return invalid(QStringLiteral("Port"), *port, "a port name such as COM3");
    s.port = port->trimmed();
  }

  if (auto baud = lookup(QStringLiteral("BaudRate"))) {
    if (baud->trimmed() == QLatin1String("Custom")) {
      const auto custom = lookup(QStringLiteral("CustomBaudRate"));
      if (!custom)
        return QStringLiteral("serial setting BaudRate is \"Custom\" but CustomBaudRate is missing");
      const auto rate = positiveNumber(*custom);
      if (!rate) return invalid(QStringLiteral("CustomBaudRate"), *custom, "a positive number");
      s.baudRate = *rate;
    } else {
      const auto rate = positiveNumber(*baud);
      if (!rate || !IsStandardBaudRate(*rate))
        return invalid(QStringLiteral("BaudRate"), *baud, "a standard rate such as 115200, or Custom");
      s.baudRate = *rate;
    }
  }

  if (auto bits = lookup(QStringLiteral("DataBits"))) {
    const auto n = positiveNumber(*bits);
    if (!n || *n < 5 || *n > 8) return invalid(QStringLiteral("DataBits"), *bits, "5, 6, 7 or 8");
    s.dataBits = *n;
  }

  if (auto text = lookup(QStringLiteral("StopBits"))) {
    const auto v = kStopBits.find(text->trimmed());
    if (!v) return invalid(QStringLiteral("StopBits"), *text, "1, 1.5 or 2");
    s.stopBits = *v;
  }

  if (auto text = lookup(QStringLiteral("Parity"))) {
    const auto v = kParity.find(text->trimmed());
    if (!v) return invalid(QStringLiteral("Parity"), *text, "None, Odd, Even, Mark or Space");
    s.parity = *v;
  }

  if (auto text = lookup(QStringLiteral("FlowControl"))) {
    const auto v = kFlowControl.find(text->trimmed());
    if (!v) return invalid(QStringLiteral("FlowControl"), *text, "Hardware, Software or None");
    s.flowControl = *v;
  }
  return s;
}

QString BaudRateText(int baudRate) {
  return IsStandardBaudRate(baudRate) ? QString::number(baudRate) : QStringLiteral("Custom");
}
QString StopBitsText(StopBits value) { return kStopBits.text(value); }
QString ParityText(Parity value) { return kParity.text(value); }
QString FlowControlText(FlowControl value) { return kFlowControl.text(value); }

}  // namespace platform
