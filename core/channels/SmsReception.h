#pragma once

#include <QString>
#include <QStringList>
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

// The body of a text-mode message, gathered from the lines after its header
// and taken whole: a text may hold CR LF, and its lines are then never read as
// results or headers. Lines are joined with CR LF, as the sender wrote them;
// empty lines count too.
class TextBody {
 public:
  enum class End {
    OneLine,      // the next line (+CMT without <length>)
    Length,       // exactly <length> characters (AT+CSDH=1)
    FinalResult,  // every line up to OK / ERROR / +CMS ERROR (+CMGR without <length>)
    NextEntry,    // up to the next +CMGL: header or the final result (+CMGL without <length>)
  };
  enum class Step {
    More,     // the line was body; more is to come
    Done,     // the line completed the body
    EndedBy,  // the line is no body but ended it: it is handled as a line of its own
  };

  TextBody() = default;
  TextBody(End end, int length) : end_(end), length_(length) {}
  // The header's <length>, when it gives one.
  static TextBody For(End withoutLength, std::optional<int> length) {
    return length ? TextBody(End::Length, *length) : TextBody(withoutLength, 0);
  }

  // Lines after a Done belong to the next body.
  Step Add(QStringView line);
  // A body of length 0 is complete at its header.
  bool Complete() const;
  QString Text() const;
  // What the line that ran past <length> held beyond it (the modem counted
  // otherwise than the lines came): not body, and no line of its own either.
  const QString& Excess() const { return excess_; }

 private:
  End end_ = End::OneLine;
  int length_ = 0;
  QStringList lines_;
  QString excess_;
};

}  // namespace core
