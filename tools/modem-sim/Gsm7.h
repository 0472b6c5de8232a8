#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace modemsim {

// The GSM 7-bit default alphabet and its extension table (3GPP TS 23.038).

// Septet values (0..127) for a text; extension characters take two septets
// (0x1B and the code). Nothing when a character is not representable.
std::optional<QByteArray> ToGsm7(const QString& text);
QString FromGsm7(const QByteArray& septets);

// Packs septets LSB first (TS 23.040 §9.2.3.24). `fillBits` leading zero bits
// align the first septet after a user-data header.
QByteArray PackSeptets(const QByteArray& septets, int fillBits = 0);
// The inverse: `count` septets from `octets`, after `fillBits` bits.
std::optional<QByteArray> UnpackSeptets(const QByteArray& octets, int count, int fillBits = 0);

}  // namespace modemsim
