#pragma once

#include "core/modem/CodecError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace core::modem {

// Septet packing of SMS user data (3GPP TS 23.040, 9.2.3.24): septet k sits
// at bit 7k + fillBits of the octet stream, least significant bit first.
// Eight septets fill seven octets.

// Octets that `count` septets take after `fillBits` bits.
constexpr qsizetype PackedOctets(qsizetype count, int fillBits = 0) { return (fillBits + 7 * count + 7) / 8; }

// Packs the low 7 bits of every value.
QByteArray PackSeptets(QByteArrayView septets, int fillBits = 0);

// Exactly `count` septet values (0..127); an error when the octets hold
// fewer. Octets beyond the last septet are not looked at.
Decoded<QByteArray> UnpackSeptets(QByteArrayView octets, qsizetype count, int fillBits = 0);

// Swapped semi-octets of an address: `digits` half-octets, the low half of
// each octet first. Half-octets above 9 (the filler F, and the "*", "#",
// "a" to "c" that no phone of the system holds) are dropped, as the service
// always did with the filler. Reads no more than the octets hold.
QString DecodeSemiOctets(QByteArrayView octets, int digits);

// The inverse for a text of decimal digits (only digits are looked at); an
// odd last digit is paired with the filler F.
QByteArray EncodeSemiOctets(QStringView digits);

}  // namespace core::modem
