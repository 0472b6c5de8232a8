#include "core/modem/SmsSubmit.h"

#include "core/modem/PduFields.h"
#include "core/modem/Septets.h"

namespace core::modem {
namespace {

bool AllDigits(QStringView text) {
  for (const QChar c : text)
    if (c < u'0' || c > u'9') return false;
  return true;
}

}  // namespace

quint8 ValidityPeriodOctet(int vp) {
  constexpr quint8 kOctets[] = {0x00, 0x01, 0x05, 0x0B, 0x23};
  return vp >= 0 && vp < 5 ? kOctets[vp] : 0x00;
}

quint8 SubmitFirstOctet(int rd, int srr) {
  return static_cast<quint8>(0x91 | (rd == 1 ? 0x04 : 0x00) | (srr == 1 ? 0x20 : 0x00));
}

quint8 ProtocolIdOctet(int pid) { return pid == 1 ? 0x41 : 0x00; }

bool IsSystemPhone(QStringView phone) {
  return phone.size() == 1 + kSystemPhoneDigits && phone.front() == u'+' && AllDigits(phone.sliced(1));
}

bool IsSevenBitSendable(QStringView text) {
  for (const QChar c : text) {
    const char16_t code = c.unicode();
    if (code >= 0x80 || code == u'\r' || code == 0x1A || code == 0x1B) return false;
  }
  return true;
}

Decoded<SubmitPdu> BuildSubmitPdu(QStringView phone, QStringView text, const SmsSendSettings& settings) {
  const bool international = phone.startsWith(u'+');
  const QStringView digits = international ? phone.sliced(1) : phone;
  if (digits.isEmpty() || digits.size() > kMaxAddressDigits || !AllDigits(digits))
    return CodecError{QStringLiteral("destination \"%1\" is not \"+\" and 1 to %2 digits").arg(phone).arg(kMaxAddressDigits)};
  if (!IsSevenBitSendable(text))
    return CodecError{QStringLiteral("text holds a character that cannot be sent as a 7-bit code")};
  if (text.size() > kMaxSmsCharacters)
    return CodecError{QStringLiteral("text of %1 characters, more than %2").arg(text.size()).arg(kMaxSmsCharacters)};

  QByteArray codes(text.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i) codes[i] = static_cast<char>(text[i].unicode());

  QByteArray pdu;
  pdu.reserve(16 + kMaxAddressDigits / 2 + PackedOctets(kMaxSmsCharacters));
  pdu.append('\0');
  pdu.append(static_cast<char>(SubmitFirstOctet(settings.rd, settings.srr)));
  pdu.append('\0');
  pdu.append(static_cast<char>(digits.size()));
  pdu.append(static_cast<char>(international ? kInternationalType : kNationalType));
  pdu.append(EncodeSemiOctets(digits));
  pdu.append(static_cast<char>(ProtocolIdOctet(settings.pid)));
  pdu.append('\0');
  pdu.append(static_cast<char>(ValidityPeriodOctet(settings.vp)));
  pdu.append(static_cast<char>(text.size()));
  pdu.append(PackSeptets(codes));
  return SubmitPdu{pdu.toHex().toUpper(), static_cast<int>(pdu.size() - 1)};
}

}  // namespace core::modem
