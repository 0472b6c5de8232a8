#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace core {

// What the body line of a received message or report says, decoded by the
// field lengths of its PDU (core/modem). Pure: no channel, no table.
struct ReceivedBody {
  enum class Kind { Message, Report, Undecodable };
  Kind kind = Kind::Undecodable;
  QString phone;           // the sender of a message, the recipient of a report
  QString text;            // Message: the text
  QString timeStamp;       // Message: the service centre's time stamp, empty when it is not a date
  bool delivered = false;  // Report: status 0
  QString error;           // Undecodable: what the decoder could not read
};

// Only so much of a PDU line is converted (a PDU has at most 176 octets; the
// modem's line can be anything).
inline constexpr int kMaxPduHexChars = 8192;

// A hexadecimal PDU body. With `reportExpected` (after +CDS, or the +CMGR of
// a report announced by +CDSI) it must be a status report; otherwise a
// deliver PDU, or a status report (a PDU listing mixes both, and its header
// does not say which).
// `tpduLength` is what the header quoted: it tells a PDU without the
// service-centre field apart.
ReceivedBody DecodePduBody(QStringView hex, bool reportExpected, std::optional<int> tpduLength);

// A line that ends a command: the modem sends it in place of a body when
// the message had none ("+CMGR: ..." CR LF CR LF "OK": the empty line is not
// delivered, so the OK comes where the body should).
bool EndsEmptyBody(QStringView line);

}  // namespace core
