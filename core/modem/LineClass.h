#pragma once

#include "core/modem/CmsErrors.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace core::modem {

// What a modem line outside a message body is, by its beginning.
enum class LineKind {
  Unknown,  // matches no prefix: ignored after its trace
  Ok,
  Error,
  CmeError,
  CmsError,
  Busy,
  Ring,
  Connect,
  Carrier,
  NoCarrier,
  Cmgr,
  Cmgs,
  Cmgl,
  Clip,
  Cmt,
  Cmti,
  Cds,
  Cdsi,
};

struct LineClass {
  QStringView prefix;
  LineKind kind;
};

// Tested in this order; the first prefix the line begins with (exactly,
// case-sensitive) decides. The colons are part of the prefixes, so "+CMT:"
// does not take "+CMTI:" lines nor "+CDS:" the "+CDSI:" ones, and "CARRIER"
// cannot take "NO CARRIER"; "OK" takes any line that begins with it.
inline constexpr std::array<LineClass, 17> kLineClasses{{
    // OK                                        final result
    {u"OK", LineKind::Ok},
    // ERROR                                     final result without a code
    {u"ERROR", LineKind::Error},
    // +CME ERROR: 10                            <err>: equipment error, numeric or verbose (AT+CMEE)
    {u"+CME ERROR:", LineKind::CmeError},
    // +CMS ERROR: 330                           <err>: message service error, see CmsErrors.h
    {u"+CMS ERROR:", LineKind::CmsError},
    // BUSY                                      the called party is busy
    {u"BUSY", LineKind::Busy},
    // RING                                      an incoming call, repeated every few seconds
    {u"RING", LineKind::Ring},
    // CONNECT 9600                              data call up; after the blank: the line speed
    {u"CONNECT", LineKind::Connect},
    // CARRIER                                   the modems are negotiating
    {u"CARRIER", LineKind::Carrier},
    // NO CARRIER                                the data call has ended
    {u"NO CARRIER", LineKind::NoCarrier},
    // +CMGR: "REC UNREAD","+380501234567",,"07/09/12,10:20:30+08"    text: <stat>,<oa>,[<alpha>],<scts>; body next
    // +CMGR: 0,,25                                                     PDU: <stat>,[<alpha>],<length>; PDU next
    {u"+CMGR:", LineKind::Cmgr},
    // +CMGS: 46                                 <mr>[,<scts>]: the message was sent
    {u"+CMGS:", LineKind::Cmgs},
    // +CMGL: 1,"REC READ","+380501234567",,"07/09/12,10:20:30+08"    text: <index>,<stat>,<oa>,...; body next
    // +CMGL: 1,1,,25                                                   PDU: <index>,<stat>,[<alpha>],<length>
    {u"+CMGL:", LineKind::Cmgl},
    // +CLIP: "+380501234567",145,,,,0           <number>,<type>[,<subaddr>,<satype>,<alpha>,<CLI validity>]
    {u"+CLIP:", LineKind::Clip},
    // +CMT: "+380501234567",,"07/09/12,10:20:30+08"    text: <oa>,[<alpha>],<scts>; body next
    // +CMT: ,25                                         PDU: [<alpha>],<length>; PDU next
    {u"+CMT:", LineKind::Cmt},
    // +CMTI: "SM",3                             <mem>,<index>: a message stored
    {u"+CMTI:", LineKind::Cmti},
    // +CDS: 6,46,"+380501234567",145,"07/09/12,10:20:30+08","07/09/12,10:20:35+08",0
    //                                           text: <fo>,<mr>,<ra>,<tora>,<scts>,<dt>,<st>
    // +CDS: 25                                  PDU: <length>; report PDU next
    {u"+CDS:", LineKind::Cds},
    // +CDSI: "SR",5                             <mem>,<index>: a delivery report stored
    {u"+CDSI:", LineKind::Cdsi},
}};

LineKind ClassifyLine(QStringView line);

// OK, ERROR, +CME ERROR and +CMS ERROR end a command's wait.
bool IsFinalResult(LineKind kind);

// The decimal numbers below are digits only, blanks around them allowed; a
// field that is not such a number (or is missing) gives nothing.

// The memory index of +CMTI and +CDSI (field 1, after the storage) and of
// +CMGL (field 0); nothing for other lines. The first reading took the line
// from its 13th character, the same for the two-letter storages in quotes.
std::optional<int> ParseIndex(QStringView line);

// +CDSI naming the report storage "SR" (its field 0).
bool NamesReportStorage(QStringView line);

// The message reference of +CMGS (field 0).
std::optional<int> ParseMessageReference(QStringView line);

// The TPDU length that +CMT, +CMGR and +CDS quote in PDU mode (their last field).
std::optional<int> ParsePduLength(QStringView line);

// The <length> that the text-mode headers +CMT, +CMGR and +CMGL show after
// AT+CSDH=1 (the characters of the text, 3GPP TS 27.005 3.4.1 / 3.4.3): their
// last field, when it and the field before it (<tosca>, or <tooa> of +CMGL)
// are numbers. The short headers of AT+CSDH=0 end with the time stamp, which
// is never a number, and the address (the sender's part) is never last.
//   +CMT: "+380501234567",,"26/12/26,10:00:00+08",145,4,0,0,"+380500000000",145,11   -> 11
//   +CMT: "+380501234567",,"26/12/26,10:00:00+08"                                      -> nothing
std::optional<int> ParseTextLength(QStringView line);

// A text-mode +CMGL entry of a status report (<index>,<stat>,<fo>,<mr>,...):
// no body follows it. That of a message has its address in quotes there.
bool ListsStatusReport(QStringView line);

// The speed text after "CONNECT " ("9600"); empty for a bare CONNECT.
QString ConnectSpeedText(QStringView line);

struct ErrorReply {
  LineKind kind = LineKind::Unknown;  // Error, CmeError or CmsError
  QString codeText;                   // the text after the colon, blanks trimmed; empty for ERROR
  std::optional<int> code;            // the code when it is a decimal number
  const CmsErrorText* cms = nullptr;  // the explained CMS code, for +CMS ERROR only
};

// Nothing when the line is not an ERROR, +CME ERROR or +CMS ERROR line.
std::optional<ErrorReply> ParseErrorReply(QStringView line);

}  // namespace core::modem
