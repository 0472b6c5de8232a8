#pragma once

#include "core/modem/CodecError.h"

#include <QByteArray>
#include <QStringView>

namespace core::modem {

// The send settings of the service (registry values VP, RD, PID, SRR) with
// their defaults. Only the value 1 switches RD, SRR and PID on; VP 0 to 4
// choose 5 min, 10 min, 30 min, 1 h, 3 h and any other VP counts as 0, in
// PDU mode as in AT+CSMP.
struct SmsSendSettings {
  int vp = 0;
  int rd = 0;
  int pid = 1;
  int srr = 1;
};

inline constexpr int kMaxSmsCharacters = 160;  // one SMS of 7-bit text
inline constexpr int kSystemPhoneDigits = 12;  // "+" and 12 digits
inline constexpr int kMaxAddressDigits = 20;   // TS 23.040 9.1.2.5

// Relative validity-period octet of VP: 0x00, 0x01, 0x05, 0x0B, 0x23.
quint8 ValidityPeriodOctet(int vp);
// 0x91 (SMS-SUBMIT, relative validity period, reply path) + 0x04 for RD + 0x20 for SRR.
quint8 SubmitFirstOctet(int rd, int srr);
// 0x41 for PID 1, else 0x00.
quint8 ProtocolIdOctet(int pid);

// A phone of the system's form: "+" followed by 12 digits.
bool IsSystemPhone(QStringView phone);

// Whether the service may send the text: every character below 128 (the
// septets carry the character codes as they are, see BuildSubmitPdu) and
// none of CR, CTRL-Z (0x1A) or ESC (0x1B), which in text mode would end or
// cancel the message at the modem's prompt. The send queue refuses other
// texts.
bool IsSevenBitSendable(QStringView text);

struct SubmitPdu {
  QByteArray hex;      // upper-case hexadecimal, what is written after the prompt
  int cmgsLength = 0;  // octets after the service-centre field, for AT+CMGS=<length>
};

// The SMS-SUBMIT the service writes in PDU mode, octet by octet:
//   00              no service centre: the modem's stored one is used
//   fo              SubmitFirstOctet(RD, SRR): 0xB1 with the defaults
//   00              message reference, assigned by the modem
//   len type digits destination: digit count, 0x91 with "+" else 0x81,
//                   swapped semi-octets with the filler F after an odd digit
//   pid dcs vp      ProtocolIdOctet(PID), 0x00 (7-bit), ValidityPeriodOctet(VP)
//   udl ud          character count, then the text packed in septets
// The septets are the character codes themselves, not the GSM alphabet: the
// texts are the units' ASCII and the units read the codes back.
//
// The destination is "+" and digits or digits alone (1 to 20); every digit is
// written (the first decoder always skipped the first character and wrote
// six octets, which only suits "+" and 12 digits, the system's form, and
// encodes it the same). Errors: another phone, a text that
// IsSevenBitSendable refuses, or more than 160 characters.
Decoded<SubmitPdu> BuildSubmitPdu(QStringView phone, QStringView text, const SmsSendSettings& settings);

}  // namespace core::modem
