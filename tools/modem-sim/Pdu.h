#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <variant>

namespace modemsim {

// SMS transfer-layer PDUs (3GPP TS 23.040) as a GSM modem hands them over:
// the service-centre address (TS 24.011 RP form) followed by the TPDU.

enum class Coding { Gsm7, EightBit, Ucs2 };

struct Address {
  QString value;     // digits (with a leading "+" for international), or the alphanumeric text
  quint8 type = 0x81;  // type-of-address octet: 0x91 international, 0x81 national/unknown, 0xD0 alphanumeric

  static Address international(const QString& digits);  // "+380..." or "380..."
  static Address national(const QString& digits);
  static Address alphanumeric(const QString& text);
  // "+" prefix → international, otherwise national.
  static Address fromText(const QString& text);
};

struct UserData {
  Coding coding = Coding::Gsm7;
  QByteArray header;  // user-data header without its length octet; empty = none
  QByteArray payload; // septet values (Gsm7), octets (EightBit) or UTF-16BE (Ucs2)

  // Gsm7 when the text fits the default alphabet, else Ucs2.
  static UserData fromText(const QString& text);
  QString text() const;
};

struct Timestamp {
  QDateTime local;            // the service centre's local time
  int offsetQuarters = 0;     // its offset from UTC in quarters of an hour
};

struct Deliver {
  Address serviceCentre;  // empty value = length octet 0 only
  Address originator;
  quint8 protocolId = 0;
  Timestamp timestamp;
  UserData userData;
  bool moreMessages = false;  // TP-MMS is "no more messages" when false
  bool statusReportIndication = false;
  bool replyPath = false;
  std::optional<quint8> dcsOverride;  // a data coding scheme other than the one of the coding
};

struct StatusReport {
  Address serviceCentre;
  quint8 messageReference = 0;
  Address recipient;
  Timestamp serviceCentreTime;
  Timestamp dischargeTime;
  quint8 status = 0;  // 0 = received by the recipient; 0x40.. permanent errors
};

struct Submit {
  Address serviceCentre;
  bool rejectDuplicates = false;
  bool statusReportRequest = false;
  bool replyPath = false;
  quint8 validityFormat = 0;  // 0 none, 2 relative, 1 enhanced, 3 absolute
  QByteArray validity;        // the raw validity-period octets
  quint8 messageReference = 0;
  Address destination;
  quint8 protocolId = 0;
  quint8 dataCodingScheme = 0;
  UserData userData;
};

// Encoded PDU: octets with the service-centre field first, and the TPDU
// length that AT+CMGS / +CMT / +CMGR quote (octets after that field).
struct EncodedPdu {
  QByteArray octets;
  int tpduLength = 0;
  QByteArray hex() const { return octets.toHex().toUpper(); }
};

EncodedPdu EncodeDeliver(const Deliver& pdu);
EncodedPdu EncodeStatusReport(const StatusReport& pdu);

// Decodes what a terminal writes after AT+CMGS in PDU mode. The error names
// the field that is short or wrong.
std::variant<Submit, QString> DecodeSubmit(const QByteArray& octets);
std::variant<Submit, QString> DecodeSubmitHex(const QByteArray& hex);

// Address field pieces, exposed for tests.
QByteArray EncodeAddress(const Address& address);         // TP form: digit count, type, digits
QByteArray EncodeServiceCentre(const Address& address);   // RP form: octet count, type, digits
QByteArray EncodeTimestamp(const Timestamp& time);

}  // namespace modemsim
