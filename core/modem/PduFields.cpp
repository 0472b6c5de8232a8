#include "core/modem/PduFields.h"

#include "core/modem/GsmAlphabet.h"
#include "core/modem/Septets.h"

#include <QTimeZone>

namespace core::modem {
namespace {

// A swapped-BCD octet: the low half holds the tens. -1 when a half is not a digit.
int SwappedBcd(unsigned octet) {
  const unsigned tens = octet & 0x0Fu;
  const unsigned units = octet >> 4;
  if (tens > 9 || units > 9) return -1;
  return static_cast<int>(tens * 10 + units);
}

}  // namespace

Decoded<SmsAddress> ReadServiceCentre(ByteReader& reader) {
  const auto length = reader.Octet("service-centre length");
  if (!length) return length.error();
  SmsAddress address;
  if (*length == 0) return address;
  const auto type = reader.Octet("service-centre type");
  if (!type) return type.error();
  const auto digits = reader.Take(*length - 1, "service-centre digits");
  if (!digits) return digits.error();
  address.type = *type;
  address.text = DecodeSemiOctets(*digits, static_cast<int>(digits->size()) * 2);
  if (address.type == kInternationalType && !address.text.isEmpty()) address.text.prepend(u'+');
  return address;
}

Decoded<SmsAddress> ReadLeadingServiceCentre(ByteReader& reader, qsizetype total, std::optional<int> tpduLength) {
  if (!tpduLength) return ReadServiceCentre(reader);
  if (*tpduLength == total) return SmsAddress{};
  if (*tpduLength < 0 || *tpduLength > total)
    return CodecError{QStringLiteral("%1 octets, fewer than the TPDU length %2").arg(total).arg(*tpduLength)};
  auto centre = ReadServiceCentre(reader);
  if (centre && reader.offset() != total - *tpduLength)
    return CodecError{QStringLiteral("service-centre field of %1 octets, but %2 octets precede the TPDU of length %3")
                          .arg(reader.offset()).arg(total - *tpduLength).arg(*tpduLength)};
  return centre;
}

Decoded<SmsAddress> ReadAddress(ByteReader& reader, const char* name) {
  const auto length = reader.Octet("address length");
  if (!length) return WithContext(QLatin1StringView(name), length.error());
  const auto type = reader.Octet("address type");
  if (!type) return WithContext(QLatin1StringView(name), type.error());
  const auto digits = reader.Take((*length + 1) / 2, "address digits");
  if (!digits) return WithContext(QLatin1StringView(name), digits.error());

  SmsAddress address;
  address.type = *type;
  if (address.isAlphanumeric()) {
    // The length counts semi-octets of the packed text: 7 characters = 14.
    const auto septets = UnpackSeptets(*digits, *length * 4 / 7);
    if (!septets) return WithContext(QLatin1StringView(name), septets.error());
    address.text = GsmSeptetsToText(*septets);
    return address;
  }
  address.text = DecodeSemiOctets(*digits, *length);
  // Only type 0x91 gets the "+", as the service always wrote it.
  if (address.type == kInternationalType && !address.text.isEmpty()) address.text.prepend(u'+');
  return address;
}

QDateTime TimestampFromOctets(QByteArrayView seven) {
  if (seven.size() != 7) return {};
  int field[6];
  for (int i = 0; i < 6; ++i) {
    field[i] = SwappedBcd(static_cast<unsigned char>(seven[i]));
    if (field[i] < 0) return {};
  }
  const unsigned zoneOctet = static_cast<unsigned char>(seven[6]);
  const int quarters = SwappedBcd(zoneOctet & ~0x08u);
  if (quarters < 0) return {};
  const int offset = (zoneOctet & 0x08u ? -quarters : quarters) * 15 * 60;
  // Two-digit years: 00 to 79 are this century; 80 to 99 the last one, where
  // only old published examples live.
  const QDate date((field[0] < 80 ? 2000 : 1900) + field[0], field[1], field[2]);
  const QTime time(field[3], field[4], field[5]);
  if (!date.isValid() || !time.isValid() || offset < -14 * 3600 || offset > 14 * 3600) return {};
  return QDateTime(date, time, QTimeZone(offset));
}

Decoded<QDateTime> ReadTimestamp(ByteReader& reader, const char* name) {
  const auto octets = reader.Take(7, name);
  if (!octets) return octets.error();
  return TimestampFromOctets(*octets);
}

Decoded<SmsCoding> CodingOfScheme(quint8 dcs) {
  const auto alphabet = [](unsigned bits) {
    switch (bits & 0x03u) {
      case 1: return SmsCoding::EightBit;
      case 2: return SmsCoding::Ucs2;
      default: return SmsCoding::Gsm7;  // 0, and the reserved 3
    }
  };
  switch (dcs >> 4) {
    case 0x0: case 0x1: case 0x2: case 0x3:   // general data coding
    case 0x4: case 0x5: case 0x6: case 0x7:   // the same, marked for automatic deletion
      if (dcs & 0x20)
        return CodecError{QStringLiteral("data coding scheme 0x%1 announces compressed text").arg(dcs, 2, 16, QLatin1Char('0'))};
      return alphabet(dcs >> 2);
    case 0xE: return SmsCoding::Ucs2;  // message waiting, store, UCS2
    case 0xF: return dcs & 0x04 ? SmsCoding::EightBit : SmsCoding::Gsm7;
    default: return SmsCoding::Gsm7;   // reserved groups 8 to B, message waiting C and D
  }
}

Decoded<SmsUserData> ReadUserData(ByteReader& reader, SmsCoding coding, bool hasHeader) {
  const auto length = reader.Octet("user data length");
  if (!length) return length.error();
  const qsizetype octetCount = coding == SmsCoding::Gsm7 ? PackedOctets(*length) : *length;
  const auto octets = reader.Take(octetCount, "user data");
  if (!octets) return octets.error();

  SmsUserData data;
  qsizetype headerOctets = 0;  // with its length octet
  if (hasHeader) {
    if (octets->isEmpty()) return CodecError{QStringLiteral("user-data header announced in empty user data")};
    headerOctets = 1 + static_cast<unsigned char>(octets->front());
    if (headerOctets > octets->size())
      return CodecError{QStringLiteral("user-data header of %1 octets in %2 octets of user data")
                            .arg(headerOctets).arg(octets->size())};
    data.header = octets->sliced(1, headerOctets - 1).toByteArray();
  }

  switch (coding) {
    case SmsCoding::Gsm7: {
      // The header is padded to a septet boundary, so the text's septets are
      // the septets of the whole user data after the header's.
      const qsizetype headerSeptets = (headerOctets * 8 + 6) / 7;
      if (headerSeptets > *length)
        return CodecError{QStringLiteral("user-data header of %1 septets in a user data length of %2")
                              .arg(headerSeptets).arg(*length)};
      const auto septets = UnpackSeptets(*octets, *length);
      if (!septets) return WithContext(u"user data", septets.error());
      data.payload = septets->sliced(headerSeptets);
      data.text = GsmSeptetsToText(data.payload);
      break;
    }
    case SmsCoding::EightBit:
      data.payload = octets->sliced(headerOctets).toByteArray();
      data.text = QString::fromLatin1(data.payload);
      break;
    case SmsCoding::Ucs2: {
      data.payload = octets->sliced(headerOctets).toByteArray();
      if (data.payload.size() % 2 != 0)
        return CodecError{QStringLiteral("UCS2 user data of odd length %1").arg(data.payload.size())};
      data.text.reserve(data.payload.size() / 2);
      for (qsizetype i = 0; i < data.payload.size(); i += 2)
        data.text.append(QChar(static_cast<char16_t>((static_cast<unsigned char>(data.payload[i]) << 8) |
                                                     static_cast<unsigned char>(data.payload[i + 1]))));
      break;
    }
  }
  return data;
}

}  // namespace core::modem
