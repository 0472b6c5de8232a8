#pragma once

#include "core/modem/CodecError.h"
#include "core/modem/PduFields.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QStringView>

#include <optional>

namespace core::modem {

// A delivery report (3GPP TS 23.040 9.2.2.3) as the modem hands it over after
// +CDS, or after +CMGR for a report announced by +CDSI, in PDU mode.
struct SmsStatusReport {
  SmsAddress serviceCentre;  // empty text when the PDU names none
  quint8 firstOctet = 0;     // TP-MTI 10, TP-MMS, TP-SRQ, TP-UDHI
  quint8 messageReference = 0;
  SmsAddress recipient;  // recipient.text is the phone in the system's form
  QDateTime serviceCentreTime;
  QDateTime dischargeTime;
  quint8 status = 0;  // TP-ST: 0 received by the recipient, 0x20.. pending, 0x40.. failed

  // The service counts only status 0 as delivered.
  bool delivered() const { return status == 0; }
};

// Parses by the field lengths, like DecodeDeliver; the optional parameters
// after the status (TP-PI and what it announces) are not read. The service's
// first decoder read the recipient at octet 3 and the status at 25, right only
// for a PDU without service centre and a recipient of 11 or 12 digits.
Decoded<SmsStatusReport> DecodeStatusReport(QByteArrayView pdu, std::optional<int> tpduLength = std::nullopt);
Decoded<SmsStatusReport> DecodeStatusReportHex(QStringView hex, std::optional<int> tpduLength = std::nullopt);

}  // namespace core::modem
