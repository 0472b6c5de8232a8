#pragma once

#include "core/modem/ByteReader.h"
#include "core/modem/CodecError.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// Fields shared by the SMS PDUs that a modem hands over (3GPP TS 23.040,
// 9.1.2 and 9.2.3): addresses, time stamps, the data coding scheme and the
// user data. Each reader takes its octets from the cursor and names the field
// when they are short.
namespace core::modem {

inline constexpr quint8 kInternationalType = 0x91;  // international number, ISDN plan
inline constexpr quint8 kNationalType = 0x81;       // unknown type, ISDN plan

struct SmsAddress {
  quint8 type = kNationalType;
  // The system's form: "+" and the digits for type 0x91, the digits alone for
  // any other numeric type (the filler F dropped), or the text of an
  // alphanumeric address ("Beeline"). Empty when the address holds no digit.
  QString text;

  bool isAlphanumeric() const { return (type & 0x70) == 0x50; }
};

// Service-centre field (TS 24.011 RP form): octet count, type, digits. A
// count of 0 means none (empty text).
Decoded<SmsAddress> ReadServiceCentre(ByteReader& reader);
// The same at the start of a PDU of `total` octets whose header line gave the
// TPDU length (+CMT, +CMGR and +CDS in PDU mode quote it): a PDU of exactly
// that length carries no service-centre field, as some modems send +CDS; a
// longer one must carry a field of the difference. Without a length the
// field is always read.
Decoded<SmsAddress> ReadLeadingServiceCentre(ByteReader& reader, qsizetype total, std::optional<int> tpduLength);
// TP address (TS 23.040 9.1.2.5): digit count, type, semi-octets; an
// alphanumeric one holds GSM 7-bit text.
Decoded<SmsAddress> ReadAddress(ByteReader& reader, const char* name);

// Service-centre time stamp or discharge time: seven swapped-BCD octets
// (year, month, day, hour, minute, second, zone in quarters of an hour with
// its sign in bit 3; years 00 to 79 are 2000 to 2079). The read fails only when the octets are short; octets
// that do not make a date give an invalid QDateTime, since the service reads
// the message whatever its time stamp says.
Decoded<QDateTime> ReadTimestamp(ByteReader& reader, const char* name);
QDateTime TimestampFromOctets(QByteArrayView seven);

enum class SmsCoding { Gsm7, EightBit, Ucs2 };

// The alphabet of a data coding scheme (TS 23.038, 4). Reserved codings read
// as the default alphabet, as that clause asks of a receiver; compressed text
// is an error.
Decoded<SmsCoding> CodingOfScheme(quint8 dcs);

struct SmsUserData {
  QByteArray header;   // user-data header without its length octet; empty = none
  QByteArray payload;  // after the header: septet values (Gsm7) or octets
  QString text;        // the payload as text: GSM alphabet, Latin-1 (8-bit), UTF-16BE (UCS2)
};

// TP-UDL and TP-UD. The length counts septets (Gsm7, the header's septets
// included) or octets, and must be covered by the octets there; with
// `hasHeader` the first octet is the header length and the header is set
// apart. Octets after the user data are not looked at.
Decoded<SmsUserData> ReadUserData(ByteReader& reader, SmsCoding coding, bool hasHeader);

}  // namespace core::modem
