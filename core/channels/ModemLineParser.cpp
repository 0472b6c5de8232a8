#include "core/channels/ModemLineParser.h"

#include <QTimer>

#include "core/channels/AtEngine.h"
#include "core/channels/ChannelSet.h"
#include "core/channels/LineParserTexts.h"
#include "core/modem/LineClass.h"
#include "core/service/QuillmarCoreService.h"
#include "core/tables/CodedValues.h"
#include "core/text/Clock.h"
#include "platform/tables/Table.h"

namespace core {

// In the order of testing; see core/modem/LineClass.h for why none of the
// prefixes shadows a later one.
const std::array<ModemLineParser::Entry, 17> ModemLineParser::kTable{{
    {u"OK", &ModemLineParser::FinalOk},
    {u"ERROR", &ModemLineParser::FinalError},
    {u"+CME ERROR:", &ModemLineParser::FinalError},
    {u"+CMS ERROR:", &ModemLineParser::FinalError},
    {u"BUSY", &ModemLineParser::Busy},
    {u"RING", &ModemLineParser::Ring},
    {u"CONNECT", &ModemLineParser::Connect},
    {u"CARRIER", &ModemLineParser::Carrier},
    {u"NO CARRIER", &ModemLineParser::NoCarrier},
    {u"+CMGR:", &ModemLineParser::ReadHeader},
    {u"+CMGS:", &ModemLineParser::MessageSent},
    {u"+CMGL:", &ModemLineParser::ListHeader},
    {u"+CLIP:", &ModemLineParser::CallerId},
    {u"+CMT:", &ModemLineParser::Delivered},
    {u"+CMTI:", &ModemLineParser::Announced},
    {u"+CDS:", &ModemLineParser::Report},
    {u"+CDSI:", &ModemLineParser::ReportAnnounced},
}};

namespace {
const QString kCoreErrorLog = QStringLiteral("core_error.log");
}

ModemLineParser::ModemLineParser(TQuillmarCoreService& service, ChannelSet& channels)
    : service_(service), channels_(channels) {}

void ModemLineParser::ModemLineReceived(int N, QStringView line) {
  if (N < ChannelSet::kFirstChannel || N > ChannelSet::kLastChannel) return;
  // Inside a text-mode message an empty line is a line of the text.
  if (line.isEmpty() && !InTextBody(N)) return;
  ModemChannel& channel = channels_.Channel(N);
  // The prompt's ">" reaches the line splitter too, at the start of the next
  // line ("> " then the echo of the text); it is not traced here.
  if (channel.modem_setting().Trace_Cannel && !line.isEmpty() && !line.startsWith(u'>'))
    service_.AppendLogFile(AtEngine::TraceLogName(N), line.toString());
  // A table that fails under a handler (locked, gone) must not take the
  // serial event with it; the next line finds the state the handler left.
  try {
    if (!channel.sms_info.WaitBody)
      Classify(N, line);
    else if (channel.call_info.CallUp)
      CallLine(N, line);
    else
      MessageBody(N, line);
  } catch (const std::exception& e) {
    service_.AppendLogFile(kCoreErrorLog, QStringLiteral("COM%1: %2 (%3)").arg(N).arg(line).arg(QString::fromUtf8(e.what())));
  }
}

void ModemLineParser::Classify(int N, QStringView line) {
  for (const Entry& entry : Table()) {
    if (line.startsWith(entry.prefix)) {
      (this->*entry.handler)(N, line);
      return;
    }
  }
}

// ---- helpers ---------------------------------------------------------------------

bool ModemLineParser::PduMode(int N) const { return channels_.Channel(N).modem_setting().CMD_CMGF == 1; }

void ModemLineParser::Log(int type, int N, QStringView message, const QString& other, const QString& phone) {
  service_.WriteLogMessage(type, phone.isEmpty() ? QString::fromLatin1(kNoPhone) : phone, N, message.toString(),
                           other);
}

void ModemLineParser::Notice(int N, ErrorNotices::Kind kind, QStringView tail) {
  if (!notices_.Allow(N, kind, CurrentClock().Now())) return;
  service_.NotifyRootPhone(texts::kNoticePortPrefix.toString() + QString::number(N) + tail.toString());
}

// The command goes out from the event loop, after the batch of lines that
// made it: its Send_Delay pause runs the event loop, and lines arriving then
// would otherwise be handled before the rest of the batch that came earlier.
// Never inside another exchange: an SMS dialogue may be waiting for its ">".
void ModemLineParser::Send(int N, const QString& command) { channels_.Engine().SendWhenFree(command, N); }

// ---- results and errors ------------------------------------------------------------

void ModemLineParser::FinalOk(int N, QStringView) {
  channels_.Channel(N).port_message.OK = true;
  channels_.Engine().FinalResult(N, true);
  notices_.Success(N);
}

void ModemLineParser::FinalError(int N, QStringView line) {
  PortMessage& m = channels_.Channel(N).port_message;
  const std::optional<modem::ErrorReply> reply = modem::ParseErrorReply(line);
  const modem::LineKind kind = reply ? reply->kind : modem::LineKind::Error;
  m.ErrorCode = reply ? reply->codeText : QString();
  m.Error = true;
  channels_.Engine().FinalResult(N, false);
  const QString codeOther = texts::kErrorCodePrefix.toString() + m.ErrorCode;
  switch (kind) {
    case modem::LineKind::CmeError:
      Log(tmError, N, texts::kCmeErrorReceived, codeOther);
      Notice(N, ErrorNotices::kCme, texts::kNoticeCmeTail);
      return;
    case modem::LineKind::CmsError:
      Log(tmError, N, texts::kCmsErrorReceived, codeOther);
      // +CMS ERROR: abc  -- not a number: the handling ends here, no notice.
      if (!reply->code) return;
      if (const modem::CmsErrorText* row = reply->cms) Log(tmError, N, row->message, row->other.toString());
      Notice(N, ErrorNotices::kCms, texts::kNoticeCmsTail);
      return;
    default:
      Log(tmError, N, texts::kErrorReceived, texts::kNoErrorCode.toString());
      Notice(N, ErrorNotices::kError, texts::kNoticeErrorTail);
      return;
  }
}

void ModemLineParser::Busy(int N, QStringView) { Log(tmInformation, N, texts::kAbonentBusy, QString()); }

void ModemLineParser::Carrier(int N, QStringView) { Log(tmInformation, N, texts::kCarrier, QString()); }

void ModemLineParser::MessageSent(int N, QStringView line) {
  ModemChannel& channel = channels_.Channel(N);
  if (QTimer* timer = channel.WaitSendTimer()) timer->stop();
  channel.FSendRetries = 0;
  notices_.Success(N);
  // The row this channel handed to its modem, and no other: a row some
  // earlier opening left in status 1 on the same port is not this one.
  const std::optional<int> nmbr = channel.FSendNmbr;
  channel.FSendNmbr.reset();
  platform::Table& send = service_.Tables().SendTable();
  if (!nmbr || !send.IsOpen() || !send.Locate(QStringLiteral("Nmbr"), *nmbr)) return;
  const QVariant port = send.Value(QStringLiteral("Port"));
  if (send.Value(QStringLiteral("SendStatus")).toInt() != ssInModem || port.isNull() || port.toInt() != N) return;
  const QTime now = CurrentClock().Now().time();
  send.Edit({{QStringLiteral("SendStatus"), ssSent},
             {QStringLiteral("SendTime"), QTime(now.hour(), now.minute(), now.second())},
             {QStringLiteral("Other"), QString::fromLatin1(kOtherSms)}});
  // +CMGS: 46  -> "46" (the line from its 8th character: a time stamp after the reference stays)
  Log(tmInformation, N, texts::kMessageSent, texts::kMessageNumberPrefix.toString() + line.mid(7).toString(),
      send.Value(QStringLiteral("Phone")).toString());
}

}  // namespace core
