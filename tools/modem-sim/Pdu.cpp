#include "Pdu.h"

#include "Gsm7.h"

#include <cctype>
#include <cstdlib>

namespace modemsim {
namespace {

QString digitsOnly(const QString& text) {
  QString out;
  for (QChar c : text)
    if (c.isDigit() || c == '*' || c == '#') out.append(c);
  return out;
}

QByteArray semiOctets(const QString& digits) {
  static const QString kDigits = QStringLiteral("0123456789*#abc");
  QByteArray out;
  for (qsizetype i = 0; i < digits.size(); i += 2) {
    const int lo = kDigits.indexOf(digits[i]);
    const int hi = i + 1 < digits.size() ? kDigits.indexOf(digits[i + 1]) : 0xF;
    out.append(char((hi << 4) | lo));
  }
  return out;
}

QString fromSemiOctets(const QByteArray& octets, int digits) {
  static const char kDigits[] = "0123456789*#abc";
  QString out;
  for (int i = 0; i < digits; ++i) {
    const int v = (quint8(octets[i / 2]) >> (i % 2 ? 4 : 0)) & 0xF;
    if (v == 0xF) break;
    out.append(QChar(kDigits[v]));
  }
  return out;
}

quint8 bcd(int value) { return quint8(((value % 10) << 4) | ((value / 10) % 10)); }

quint8 codingScheme(Coding coding) {
  switch (coding) {
    case Coding::Gsm7: return 0x00;
    case Coding::EightBit: return 0x04;
    case Coding::Ucs2: return 0x08;
  }
  return 0x00;
}

// TP-UDL and TP-UD for the coding; the header rides in front (UDHL + UDH).
QByteArray encodeUserData(const UserData& ud) {
  QByteArray header;
  if (!ud.header.isEmpty()) header = char(ud.header.size()) + ud.header;
  QByteArray out;
  if (ud.coding == Coding::Gsm7) {
    const int headerSeptets = int((header.size() * 8 + 6) / 7);
    const int fill = headerSeptets * 7 - int(header.size()) * 8;
    out.append(char(headerSeptets + ud.payload.size()));
    out.append(header);
    out.append(PackSeptets(ud.payload, fill));  // fill bits align the first septet
  } else {
    out.append(char(header.size() + ud.payload.size()));
    out.append(header);
    out.append(ud.payload);
  }
  return out;
}

// A cursor that checks the remaining length before each field.
class Reader {
 public:
  explicit Reader(const QByteArray& bytes) : bytes_(bytes) {}
  bool take(qsizetype n, const char* field, QByteArray* out) {
    if (pos_ + n > bytes_.size()) {
      error_ = QStringLiteral("%1 needs %2 octets at offset %3, %4 left")
                   .arg(QLatin1String(field))
                   .arg(n)
                   .arg(pos_)
                   .arg(bytes_.size() - pos_);
      return false;
    }
    *out = bytes_.mid(pos_, n);
    pos_ += n;
    return true;
  }
  bool octet(const char* field, quint8* out) {
    QByteArray b;
    if (!take(1, field, &b)) return false;
    *out = quint8(b[0]);
    return true;
  }
  qsizetype left() const { return bytes_.size() - pos_; }
  QString error() const { return error_; }

 private:
  const QByteArray& bytes_;
  qsizetype pos_ = 0;
  QString error_;
};

}  // namespace

Address Address::international(const QString& digits) { return {QStringLiteral("+") + digitsOnly(digits), 0x91}; }
Address Address::national(const QString& digits) { return {digitsOnly(digits), 0x81}; }
Address Address::alphanumeric(const QString& text) { return {text, 0xD0}; }
Address Address::fromText(const QString& text) {
  return text.startsWith('+') ? international(text) : national(text);
}

UserData UserData::fromText(const QString& text) {
  if (auto septets = ToGsm7(text)) return {Coding::Gsm7, {}, *septets};
  QByteArray ucs2;
  for (QChar c : text) {
    ucs2.append(char(c.unicode() >> 8));
    ucs2.append(char(c.unicode() & 0xFF));
  }
  return {Coding::Ucs2, {}, ucs2};
}

QString UserData::text() const {
  switch (coding) {
    case Coding::Gsm7: return FromGsm7(payload);
    case Coding::EightBit: return QString::fromLatin1(payload);
    case Coding::Ucs2: {
      QString out;
      for (qsizetype i = 0; i + 1 < payload.size(); i += 2)
        out.append(QChar(char16_t((quint8(payload[i]) << 8) | quint8(payload[i + 1]))));
      return out;
    }
  }
  return {};
}

QByteArray EncodeAddress(const Address& a) {
  QByteArray out;
  if ((a.type & 0x70) == 0x50) {  // alphanumeric: GSM 7-bit packed, length in semi-octets
    const QByteArray packed = PackSeptets(ToGsm7(a.value).value_or(QByteArray()));
    const int semi = int((a.value.size() * 7 + 3) / 4);
    out.append(char(semi));
    out.append(char(a.type));
    out.append(packed);
    return out;
  }
  const QString digits = digitsOnly(a.value);
  out.append(char(digits.size()));
  out.append(char(a.type));
  out.append(semiOctets(digits));
  return out;
}

QByteArray EncodeServiceCentre(const Address& a) {
  const QString digits = digitsOnly(a.value);
  if (digits.isEmpty()) return QByteArray(1, '\0');
  const QByteArray body = char(a.type) + semiOctets(digits);
  return char(body.size()) + body;
}

QByteArray EncodeTimestamp(const Timestamp& t) {
  const QDate d = t.local.date();
  const QTime tm = t.local.time();
  QByteArray out;
  out.append(char(bcd(d.year() % 100)));
  out.append(char(bcd(d.month())));
  out.append(char(bcd(d.day())));
  out.append(char(bcd(tm.hour())));
  out.append(char(bcd(tm.minute())));
  out.append(char(bcd(tm.second())));
  const int q = std::abs(t.offsetQuarters);
  out.append(char(bcd(q) | (t.offsetQuarters < 0 ? 0x08 : 0x00)));  // sign in bit 3
  return out;
}

EncodedPdu EncodeDeliver(const Deliver& p) {
  QByteArray tpdu;
  quint8 first = 0x00;  // TP-MTI 00 = SMS-DELIVER
  if (!p.moreMessages) first |= 0x04;
  if (p.statusReportIndication) first |= 0x20;
  if (!p.userData.header.isEmpty()) first |= 0x40;
  if (p.replyPath) first |= 0x80;
  tpdu.append(char(first));
  tpdu.append(EncodeAddress(p.originator));
  tpdu.append(char(p.protocolId));
  tpdu.append(char(p.dcsOverride.value_or(codingScheme(p.userData.coding))));
  tpdu.append(EncodeTimestamp(p.timestamp));
  tpdu.append(encodeUserData(p.userData));
  return {EncodeServiceCentre(p.serviceCentre) + tpdu, int(tpdu.size())};
}

EncodedPdu EncodeStatusReport(const StatusReport& p) {
  QByteArray tpdu;
  tpdu.append(char(0x06));  // TP-MTI 10 = SMS-STATUS-REPORT, TP-MMS set (no more messages)
  tpdu.append(char(p.messageReference));
  tpdu.append(EncodeAddress(p.recipient));
  tpdu.append(EncodeTimestamp(p.serviceCentreTime));
  tpdu.append(EncodeTimestamp(p.dischargeTime));
  tpdu.append(char(p.status));
  return {EncodeServiceCentre(p.serviceCentre) + tpdu, int(tpdu.size())};
}

std::variant<Submit, QString> DecodeSubmit(const QByteArray& octets) {
  Reader r(octets);
  Submit s;
  quint8 scLength = 0, first = 0;
  QByteArray b;
  if (!r.octet("service-centre length", &scLength)) return r.error();
  if (scLength > 0) {
    quint8 type = 0;
    if (!r.octet("service-centre type", &type) || !r.take(scLength - 1, "service-centre digits", &b)) return r.error();
    s.serviceCentre = {(type == 0x91 ? "+" : "") + fromSemiOctets(b, (scLength - 1) * 2), type};
  }
  if (!r.octet("first octet", &first)) return r.error();
  if ((first & 0x03) != 0x01)
    return QStringLiteral("first octet 0x%1 is not an SMS-SUBMIT").arg(first, 2, 16, QLatin1Char('0'));
  s.rejectDuplicates = first & 0x04;
  s.validityFormat = (first >> 3) & 0x03;
  s.statusReportRequest = first & 0x20;
  const bool hasHeader = first & 0x40;
  s.replyPath = first & 0x80;
  quint8 digits = 0, type = 0;
  if (!r.octet("message reference", &s.messageReference) || !r.octet("destination length", &digits) ||
      !r.octet("destination type", &type) || !r.take((digits + 1) / 2, "destination digits", &b))
    return r.error();
  if ((type & 0x70) == 0x50) {
    s.destination = {FromGsm7(UnpackSeptets(b, digits * 4 / 7).value_or(QByteArray())), type};
  } else {
    s.destination = {(type == 0x91 ? "+" : "") + fromSemiOctets(b, digits), type};
  }
  if (!r.octet("protocol identifier", &s.protocolId) || !r.octet("data coding scheme", &s.dataCodingScheme))
    return r.error();
  const int validityLength = s.validityFormat == 2 ? 1 : s.validityFormat == 0 ? 0 : 7;
  if (!r.take(validityLength, "validity period", &s.validity)) return r.error();
  quint8 udl = 0;
  if (!r.octet("user data length", &udl)) return r.error();

  // Data coding groups 00xx and 1111 carry the alphabet in bits 2-3 (TS 23.038).
  const quint8 dcs = s.dataCodingScheme;
  int alphabet = 0;
  if ((dcs & 0xC0) == 0x00) alphabet = (dcs >> 2) & 0x03;
  else if ((dcs & 0xF0) == 0xF0) alphabet = (dcs & 0x04) ? 1 : 0;
  else return QStringLiteral("data coding scheme 0x%1 is not supported").arg(dcs, 2, 16, QLatin1Char('0'));
  s.userData.coding = alphabet == 0 ? Coding::Gsm7 : alphabet == 1 ? Coding::EightBit : Coding::Ucs2;

  const qsizetype udOctets = s.userData.coding == Coding::Gsm7 ? (qsizetype(udl) * 7 + 7) / 8 : udl;
  QByteArray ud;
  if (!r.take(udOctets, "user data", &ud)) return r.error();
  if (r.left() > 0) return QStringLiteral("%1 octets after the user data").arg(r.left());
  int headerOctets = 0;
  if (hasHeader) {
    if (ud.isEmpty() || quint8(ud[0]) + 1 > ud.size()) return QStringLiteral("user-data header longer than the user data");
    headerOctets = quint8(ud[0]) + 1;
    s.userData.header = ud.mid(1, headerOctets - 1);
  }
  if (s.userData.coding == Coding::Gsm7) {
    const int headerSeptets = (headerOctets * 8 + 6) / 7;
    if (udl < headerSeptets) return QStringLiteral("user data length shorter than its header");
    const auto septets = UnpackSeptets(ud, udl - headerSeptets, headerSeptets * 7);
    if (!septets) return QStringLiteral("user data shorter than its length");
    s.userData.payload = *septets;
  } else {
    s.userData.payload = ud.mid(headerOctets);
  }
  return s;
}

std::variant<Submit, QString> DecodeSubmitHex(const QByteArray& hex) {
  const QByteArray trimmed = hex.trimmed();
  if (trimmed.size() % 2 != 0) return QStringLiteral("odd number of hexadecimal characters");
  for (char c : trimmed)
    if (!std::isxdigit(quint8(c))) return QStringLiteral("'%1' is not a hexadecimal character").arg(QChar(c));
  return DecodeSubmit(QByteArray::fromHex(trimmed));
}

}  // namespace modemsim
