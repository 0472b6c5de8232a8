#pragma once

#include "core/modem/CodecError.h"
#include "core/modem/PduFields.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QStringView>

#include <optional>

namespace core::modem {

// An incoming short message (3GPP TS 23.040 9.2.2.1) as the modem hands it
// over after +CMT or +CMGR in PDU mode.
struct SmsDeliver {
  SmsAddress serviceCentre;  // empty text when the PDU names none
  quint8 firstOctet = 0;     // TP-MTI 00, TP-MMS, TP-SRI, TP-UDHI (0x40), TP-RP
  SmsAddress sender;         // sender.text is the phone in the system's form
  quint8 protocolId = 0;
  quint8 dataCodingScheme = 0;
  SmsCoding coding = SmsCoding::Gsm7;
  QDateTime serviceCentreTime;  // invalid when its octets are not a date
  SmsUserData userData;         // userData.text is the message text

  bool hasHeader() const { return firstOctet & 0x40; }
};

// Parses by the field lengths: service-centre field of any length (none with
// a `tpduLength` equal to the octets, see ReadLeadingServiceCentre), sender
// of any type and length, the user data by its length and coding, a header
// set apart. Any other message type, a short field or an unsupported coding
// is an error naming the field.
//
// The service's first decoder read fixed octets (sender at 9, length at 26,
// text at 27), right only for an 8-octet service-centre field and a sender
// of 11 or 12 digits; those PDUs decode to the same phone and text here.
Decoded<SmsDeliver> DecodeDeliver(QByteArrayView pdu, std::optional<int> tpduLength = std::nullopt);
// The hexadecimal body of the modem's line: converts and decodes.
Decoded<SmsDeliver> DecodeDeliverHex(QStringView hex, std::optional<int> tpduLength = std::nullopt);

}  // namespace core::modem
