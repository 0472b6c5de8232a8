#include "core/modem/Septets.h"

namespace core::modem {

QByteArray PackSeptets(QByteArrayView septets, int fillBits) {
  QByteArray out(PackedOctets(septets.size(), fillBits), '\0');
  qsizetype bit = fillBits;
  for (const char septet : septets) {
    const unsigned value = static_cast<unsigned char>(septet) & 0x7Fu;
    const qsizetype octet = bit / 8;
    const int shift = static_cast<int>(bit % 8);
    out[octet] = static_cast<char>(static_cast<unsigned char>(out[octet]) | ((value << shift) & 0xFFu));
    if (shift > 1) out[octet + 1] = static_cast<char>(value >> (8 - shift));
    bit += 7;
  }
  return out;
}

Decoded<QByteArray> UnpackSeptets(QByteArrayView octets, qsizetype count, int fillBits) {
  if (count < 0 || fillBits < 0) return CodecError{QStringLiteral("negative septet count or fill")};
  const qsizetype needed = PackedOctets(count, fillBits);
  if (octets.size() < needed)
    return CodecError{QStringLiteral("%1 septets need %2 octets, %3 there").arg(count).arg(needed).arg(octets.size())};
  QByteArray septets(count, Qt::Uninitialized);
  qsizetype bit = fillBits;
  for (qsizetype k = 0; k < count; ++k, bit += 7) {
    const qsizetype octet = bit / 8;
    const int shift = static_cast<int>(bit % 8);
    unsigned value = static_cast<unsigned char>(octets[octet]) >> shift;
    if (shift > 1) value |= static_cast<unsigned>(static_cast<unsigned char>(octets[octet + 1])) << (8 - shift);
    septets[k] = static_cast<char>(value & 0x7Fu);
  }
  return septets;
}

QString DecodeSemiOctets(QByteArrayView octets, int digits) {
  QString out;
  out.reserve(digits);
  for (int i = 0; i < digits && i / 2 < octets.size(); ++i) {
    const unsigned octet = static_cast<unsigned char>(octets[i / 2]);
    const unsigned half = i % 2 == 0 ? octet & 0x0Fu : octet >> 4;
    if (half < 10) out.append(QChar(u'0' + half));
  }
  return out;
}

QByteArray EncodeSemiOctets(QStringView digits) {
  QByteArray out;
  out.reserve((digits.size() + 1) / 2);
  int pending = -1;
  for (const QChar c : digits) {
    if (!c.isDigit() || c.unicode() > u'9') continue;
    const int value = c.unicode() - u'0';
    if (pending < 0) {
      pending = value;
    } else {
      out.append(static_cast<char>((value << 4) | pending));
      pending = -1;
    }
  }
  if (pending >= 0) out.append(static_cast<char>(0xF0 | pending));
  return out;
}

}  // namespace core::modem
