// Received messages and delivery reports: the headers that announce them, the
// body that follows, storing or dropping, and the deletion from the modem.
//
//   +CMTI: "SM",3   -> AT+CMGR=3 -> +CMGR: "REC UNREAD","+380501234567",,"..." -> body -> stored -> AT+CMGD=3
//   +CMT: ...       -> body -> stored or dropped (nothing to delete)
//   +CMGL: 3,...    -> body -> stored -> AT+CMGD=3 (the initialisation's listing, with Delete_SMS)
//   +CDS: ...       -> report rows (text mode at once, PDU mode from the next line)
//   +CDSI: "SM",5   -> AT+CMGR=5 -> +CMGR: ... -> report body -> report rows -> AT+CMGD=5
//
// A message leaves the modem only after it is in Receive, or after it was
// dropped with a Log row that keeps its content (unregistered sender,
// undecodable body, malformed unit message); a table that cannot take it
// leaves it in the modem's memory for the next listing.
//
// Reads go one at a time: the AT+CMGR of the next announced message waits
// until the body of the one before is handled and its AT+CMGD is out. A read
// that gets no +CMGR: (a refused index) is given up after a while.

#include "core/channels/SmsReception.h"

#include <QDir>
#include <QTimer>

#include <chrono>
#include <utility>

#include "core/channels/AtEngine.h"
#include "core/channels/ChannelSet.h"
#include "core/channels/LineParserTexts.h"
#include "core/channels/ModemInitSteps.h"
#include "core/channels/ModemLineParser.h"
#include "core/modem/LineClass.h"
#include "core/modem/ResponseFields.h"
#include "core/modem/SmsDeliver.h"
#include "core/modem/SmsStatusReport.h"
#include "core/service/QuillmarCoreService.h"
#include "core/tables/CodedValues.h"
#include "platform/tables/Table.h"

namespace core {

// ---- pure decoding ---------------------------------------------------------------

namespace {

ReceivedBody Undecodable(const modem::CodecError& error) {
  ReceivedBody body;
  body.kind = ReceivedBody::Kind::Undecodable;
  body.error = error.message;
  return body;
}

ReceivedBody FromReport(const modem::SmsStatusReport& report) {
  ReceivedBody body;
  body.kind = ReceivedBody::Kind::Report;
  body.phone = report.recipient.text;
  body.delivered = report.delivered();
  return body;
}

}  // namespace

ReceivedBody DecodePduBody(QStringView hex, bool reportExpected, std::optional<int> tpduLength) {
  const QStringView pdu = hex.left(kMaxPduHexChars);
  if (reportExpected) {
    const auto report = modem::DecodeStatusReportHex(pdu, tpduLength);
    return report ? FromReport(*report) : Undecodable(report.error());
  }
  const auto deliver = modem::DecodeDeliverHex(pdu, tpduLength);
  if (deliver) {
    ReceivedBody body;
    body.kind = ReceivedBody::Kind::Message;
    body.phone = deliver->sender.text;
    body.text = deliver->userData.text;
    if (deliver->serviceCentreTime.isValid())
      body.timeStamp = deliver->serviceCentreTime.toString(Qt::ISODateWithMs);
    return body;
  }
  if (const auto report = modem::DecodeStatusReportHex(pdu, tpduLength)) return FromReport(*report);
  return Undecodable(deliver.error());
}

bool EndsEmptyBody(QStringView line) {
  return line == u"OK" || line == u"ERROR" || line.startsWith(u"+CMS ERROR:") || line.startsWith(u"+CME ERROR:");
}

// ---- text-mode bodies ----------------------------------------------------------------

TextBody::Step TextBody::Add(QStringView line) {
  switch (end_) {
    case End::OneLine:
      lines_.append(line.toString());
      return Step::Done;
    case End::Length: {
      lines_.append(line.toString());
      if (!Complete()) return Step::More;
      // Past the length the modem counted otherwise than the lines came: its
      // part is body, the rest of that line is dropped (with a Log row) and
      // the lines after it are read as usual.
      const QString joined = Text();
      excess_ = joined.sliced(length_);
      lines_ = QStringList{joined.first(length_)};
      return Step::Done;
    }
    case End::FinalResult:
    case End::NextEntry:
      // Without the length nothing tells a text's own line "OK" (or, in a
      // listing, "+CMGL: ...") from the modem's: the best there is.
      if (EndsEmptyBody(line) || (end_ == End::NextEntry && line.startsWith(u"+CMGL:"))) {
        // The framing's empty line before the result ("text" CR LF CR LF "OK").
        if (!lines_.isEmpty() && lines_.last().isEmpty()) lines_.removeLast();
        return Step::EndedBy;
      }
      lines_.append(line.toString());
      return Step::More;
  }
  return Step::Done;
}

bool TextBody::Complete() const {
  if (end_ != End::Length) return false;
  qsizetype joined = lines_.isEmpty() ? 0 : 2 * (lines_.size() - 1);
  for (const QString& l : lines_) joined += l.size();
  return joined >= length_;
}

QString TextBody::Text() const { return lines_.join(QStringLiteral("\r\n")); }

// ---- headers -----------------------------------------------------------------------

namespace {
// The service centre's time stamp of a text-mode header, "yy/MM/dd,hh:mm:ss+zz",
// which the field splitter cuts at its comma: fields `first` and the next.
QString TextTimeStamp(QStringView line, int first) {
  const QStringList fields = modem::SplitResponseFields(line);
  if (fields.size() <= first) return QString();
  return fields.value(first).trimmed() + QLatin1Char(',') + fields.value(first + 1).trimmed();
}
}  // namespace

void ModemLineParser::ReadHeader(int N, QStringView line) {
  SmsInfo& sms = channels_.Channel(N).sms_info;
  ParserState& state = state_[std::size_t(N)];
  // The answer to the AT+CMGR that is out. Kept apart per read, so that a
  // second +CMTI arriving before this answer cannot change the index that is
  // deleted after this body. An answer nobody asked for deletes nothing.
  const std::shared_ptr<platform::SerialPort> port = channels_.Channel(N).Port();
  PendingRead read;
  if (state.out && !state.answered && state.out->port.lock() == port) {
    read = *state.out;
    state.answered = true;
  }
  sms.Index = read.index;
  sms.Report = read.report;
  sms.Phone = modem::ExtractPhoneField(line, 1);
  state.listed = false;
  state.pduLength = PduMode(N) ? modem::ParsePduLength(line) : std::nullopt;
  // +CMGR: <stat>,<oa>,<alpha>,<scts>
  state.timeStamp = PduMode(N) ? QString() : TextTimeStamp(line, 3);
  // Text mode: everything up to the final result, or <length> characters.
  state.textBody = TextBody::For(TextBody::End::FinalResult, modem::ParseTextLength(line));
  AwaitBody(N);
}

void ModemLineParser::ListHeader(int N, QStringView line) {
  SmsInfo& sms = channels_.Channel(N).sms_info;
  ParserState& state = state_[std::size_t(N)];
  if (PduMode(N)) {
    // +CMGL: 1,1,,25  -- no sender here; the PDU that follows has it.
    sms.Phone.clear();
    state.pduLength = modem::ParsePduLength(line);
  } else {
    // A report in the listing: no body follows.
    if (modem::ListsStatusReport(line)) return;
    // Only a sender of 13 characters is looked up; the body of another is
    // still taken whole, and dropped.
    sms.Phone = modem::ExtractPhoneField(line, 2);
    if (sms.Phone.size() != 13) sms.Phone.clear();
    state.pduLength.reset();
    state.textBody = TextBody::For(TextBody::End::NextEntry, modem::ParseTextLength(line));
  }
  // +CMGL: <index>,<stat>,<oa>,<alpha>,<scts>; in PDU mode the PDU has it.
  state.timeStamp = PduMode(N) ? QString() : TextTimeStamp(line, 4);
  // +CMGL: 3,...  -> 3: deleted right after its row, like a read message.
  const QStringList fields = modem::SplitResponseFields(line);
  bool ok = false;
  const int index = fields.value(0).trimmed().toInt(&ok);
  sms.Index = ok && index > 0 ? index : 0;
  sms.Report = 0;
  state.listed = true;
  AwaitBody(N);
}

void ModemLineParser::Delivered(int N, QStringView line) {
  SmsInfo& sms = channels_.Channel(N).sms_info;
  ParserState& state = state_[std::size_t(N)];
  if (PduMode(N)) {
    state.pduLength = modem::ParsePduLength(line);
    Log(tmInformation, N, texts::kSmsReceived, texts::kTagCmtPdu.toString());
  } else {
    sms.Phone = modem::ExtractPhoneField(line, 0);
    state.pduLength.reset();
    // One line, unless the header gives <length>.
    state.textBody = TextBody::For(TextBody::End::OneLine, modem::ParseTextLength(line));
    Log(tmInformation, N, texts::kSmsReceived, texts::kTagCmtText.toString());
  }
  sms.Index = 0;
  sms.Report = 0;
  state.listed = false;
  AwaitBody(N);
}

void ModemLineParser::Announced(int N, QStringView line) {
  Log(tmInformation, N, texts::kSmsReceived, texts::kTagCmtiText.toString());
  const std::optional<int> index = modem::ParseIndex(line);
  if (!index) return;
  // A new message there: whatever was stored from that index is gone.
  Memory().Forget(N, *index);
  ++state_[std::size_t(N)].slotTurn[*index];
  QueueRead(N, *index, false);
}

void ModemLineParser::QueueRead(int N, int index, bool report) {
  ParserState& state = state_[std::size_t(N)];
  if (state.reads.size() >= kMaxPendingReads) {
    // Not forgotten: the whole storage is listed once the queue is through.
    if (!state.overflowed) Log(tmWarning, N, texts::kReadQueueOverflow, QString());
    state.overflowed = true;
    return;
  }
  state.reads.push_back({index, report, channels_.Channel(N).Port()});
  SendNextRead(N);
}

namespace {
// Long enough for a modem busy with a send; a refused index holds the
// reads behind it this long.
constexpr std::chrono::milliseconds kReadAnswerTime{10000};
}  // namespace

void ModemLineParser::SendNextRead(int N) {
  ParserState& state = state_[std::size_t(N)];
  const std::shared_ptr<platform::SerialPort> port = channels_.Channel(N).Port();
  if (state.listingOut || state.readWaits) return;
  if (state.out) {
    if (state.out->port.lock() == port) return;
    // Out on a port closed since: its answer never comes.
    state.out.reset();
    state.answered = false;
  }
  while (!state.reads.empty() && state.reads.front().port.lock() != port) state.reads.pop_front();
  if (state.reads.empty()) {
    if (state.overflowed) SendListing(N);
    return;
  }
  state.out = std::move(state.reads.front());
  state.reads.pop_front();
  state.answered = false;
  const unsigned generation = ++state.generation;
  AtEngine& engine = channels_.Engine();
  engine.SendWhenFree(
      QStringLiteral("AT+CMGR=") + QString::number(state.out->index), N,
      [this, N, generation] {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
            channels_.Engine().TimeBase().Length(kReadAnswerTime));
        QTimer::singleShot(wait, &channels_, [this, N, generation] { ReadTimedOut(N, generation); });
      },
      // ERROR / +CMS ERROR: 321 instead of +CMGR: the index is refused, and
      // the answer to the next read must not be taken for this one.
      [this, N, generation](bool ok) {
        if (!ok) ReadTimedOut(N, generation);
      });
}

// Also when the read's AT+CMGR ended in an error: given up, the next goes.
void ModemLineParser::ReadTimedOut(int N, unsigned generation) {
  ParserState& state = state_[std::size_t(N)];
  if (!state.out || state.answered || state.generation != generation) return;
  state.out.reset();
  SendNextRead(N);
}

namespace {
// A full storage answers in a few seconds even on a slow line.
constexpr std::chrono::milliseconds kListingAnswerTime{30000};
}  // namespace

void ModemLineParser::SendListing(int N) {
  ParserState& state = state_[std::size_t(N)];
  state.overflowed = false;
  state.listingOut = true;
  const unsigned generation = ++state.listingGeneration;
  // Started now: a listing held for a port that closes meanwhile is never written.
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
      channels_.Engine().TimeBase().Length(kListingAnswerTime));
  QTimer::singleShot(wait, &channels_, [this, N, generation] { ListingTimedOut(N, generation); });
  channels_.Engine().SendWhenFree(ListAllCommand(channels_.Channel(N).modem_setting()), N, {},
                                  [this, N, generation](bool) {
                                    ParserState& s = state_[std::size_t(N)];
                                    if (!s.listingOut || s.listingGeneration != generation) return;
                                    s.listingOut = false;
                                    // After the parser's own work of this line.
                                    QTimer::singleShot(0, &channels_, [this, N] { SendNextRead(N); });
                                  });
}

void ModemLineParser::ListingTimedOut(int N, unsigned generation) {
  ParserState& state = state_[std::size_t(N)];
  if (!state.listingOut || state.listingGeneration != generation) return;
  state.listingOut = false;
  SendNextRead(N);
}

ReceivedMemory& ModemLineParser::Memory() {
  // Beside the tables, in the data directory of the service.
  const QString file = QDir(service_.setting().Data_Dir).filePath(QStringLiteral("ReceivedSms.sqlite"));
  if (file == memory_.File()) return memory_;
  memory_.SetFile(file);
  memory_.SetRowReader([this](qint64 key) {
    using State = ReceivedMemory::StoredRow::State;
    ReceivedMemory::StoredRow row;
    try {
      platform::Table& receive = service_.Tables().ReceiveTable();
      if (!receive.IsOpen()) return row;
      const QVariant port = receive.Lookup(QStringLiteral("Nmbr"), key, QStringLiteral("Port"));
      if (port.isNull()) {
        row.state = State::Absent;
        return row;
      }
      row.port = port.toInt();
      row.message = receive.Lookup(QStringLiteral("Nmbr"), key, QStringLiteral("Message")).toString();
      row.state = State::Present;
    } catch (const std::exception&) {
      row.state = State::Unreadable;
    }
    return row;
  });
  // The rows' keys go into the memory before the commit that stores them.
  service_.Tables().SetHeldMessageNotes(memory_.Notes());
  return memory_;
}

MessageIdentity ModemLineParser::Identity(int N) const {
  const SmsInfo& sms = channels_.Channel(N).sms_info;
  return {sms.Phone, state_[std::size_t(N)].timeStamp, sms.Text};
}

void ModemLineParser::Report(int N, QStringView line) {
  SmsInfo& sms = channels_.Channel(N).sms_info;
  sms.Index = 0;
  if (PduMode(N)) {
    state_[std::size_t(N)].pduLength = modem::ParsePduLength(line);
    sms.Report = 1;
    sms.WaitBody = 1;
    return;
  }
  sms.Phone = modem::ExtractPhoneField(line, 2);
  Log(tmInformation, N,
      sms.Phone.isEmpty() ? texts::kReportNoRecipient.toString() : texts::kReportReceivedPrefix.toString() + sms.Phone,
      texts::kTagCdsText.toString());
  ReportRows(N, sms.Phone, modem::IsDelivered(line), true);
}

void ModemLineParser::ReportAnnounced(int N, QStringView line) {
  if (modem::NamesReportStorage(line)) {
    Log(tmInformation, N, texts::kReportNoNumber, texts::kTagCdsi.toString(), QString::fromLatin1(kBroadcastPhone));
    return;
  }
  const std::optional<int> index = modem::ParseIndex(line);
  if (!index) return;
  ++state_[std::size_t(N)].slotTurn[*index];
  QueueRead(N, *index, true);
}

// ---- bodies ------------------------------------------------------------------------

bool ModemLineParser::InTextBody(int N) const {
  const ModemChannel& channel = channels_.Channel(N);
  return channel.sms_info.WaitBody && !channel.call_info.CallUp && !PduMode(N) && !channel.sms_info.Report;
}

void ModemLineParser::AwaitBody(int N) {
  channels_.Channel(N).sms_info.WaitBody = 1;
  // "+CMGR: ...,0": the text is empty and complete at its header.
  if (InTextBody(N) && state_[std::size_t(N)].textBody.Complete()) BodyComplete(N, {});
}

void ModemLineParser::MessageBody(int N, QStringView line) {
  if (InTextBody(N)) {
    switch (state_[std::size_t(N)].textBody.Add(line)) {
      case TextBody::Step::More:
        return;
      case TextBody::Step::Done:
        BodyComplete(N, line);
        return;
      case TextBody::Step::EndedBy:
        BodyComplete(N, line);
        // After the body is done with (the next entry of a listing sets up its own).
        Classify(N, line);
        return;
    }
  }
  BodyComplete(N, line);
}

void ModemLineParser::BodyComplete(int N, QStringView line) {
  SmsInfo& sms = channels_.Channel(N).sms_info;
  ParserState& state = state_[std::size_t(N)];
  sms.WaitBody = 0;
  state.bodyRows = service_.Tables().RowMark();
  // The body of the read that is out: the next read follows once this one
  // is handled (its AT+CMGD, if any, goes first).
  struct NextRead {
    ModemLineParser& parser;
    int N;
    bool due;
    ~NextRead() {
      ParserState& s = parser.state_[std::size_t(N)];
      s.listed = false;
      if (!due) return;
      s.out.reset();
      s.answered = false;
      // The rows are committed by the table writer, and the AT+CMGD waits
      // for that: so does the next read.
      s.readWaits = true;
      ModemLineParser& p = parser;
      const int n = N;
      parser.service_.Tables().AfterQueuedRows([&p, n] {
        p.state_[std::size_t(n)].readWaits = false;
        p.SendNextRead(n);
      });
    }
  } nextRead{*this, N, state.out.has_value() && state.answered};
  const bool reportExpected = std::exchange(sms.Report, std::uint8_t(0)) != 0;
  const std::optional<int> length = std::exchange(state_[std::size_t(N)].pduLength, std::nullopt);
  const bool textMessage = !PduMode(N) && !reportExpected;
  // A final result where the PDU or a report's line should be.
  const bool endsBody = !textMessage && EndsEmptyBody(line);

  if (PduMode(N)) {
    // A final result instead of the PDU: nothing to read, nothing deleted.
    if (endsBody) {
      Classify(N, line);
      return;
    }
    const ReceivedBody body = DecodePduBody(line, reportExpected, length);
    switch (body.kind) {
      case ReceivedBody::Kind::Undecodable:
        // Bad hex, a short field, an unknown coding: the raw line is kept in
        // the Log row, so the modem's copy may go.
        Log(tmWarning, N, texts::kBodyUndecodable, body.error + texts::kRawLinePrefix.toString() + line.toString());
        DeleteFromModem(N);
        return;
      case ReceivedBody::Kind::Report:
        sms.Phone = body.phone;
        Log(tmInformation, N,
            body.phone.isEmpty() ? texts::kReportNoRecipient.toString()
                                 : texts::kReportReceivedPrefix.toString() + body.phone,
            texts::kTagCdsText.toString());
        ReportRows(N, body.phone, body.delivered, false);
        DeleteFromModem(N);
        return;
      case ReceivedBody::Kind::Message:
        sms.Phone = body.phone;
        sms.Text = body.text;
        state.timeStamp = body.timeStamp;
        break;
    }
  } else if (reportExpected) {
    // Text mode: the report read by AT+CMGR is not parsed; its header gave the phone.
    Log(tmInformation, N, texts::kReportReceivedPrefix.toString() + sms.Phone, texts::kTagCdsi.toString());
    DeleteFromModem(N);
    if (endsBody) Classify(N, line);
    return;
  } else {
    const TextBody& text = state.textBody;
    sms.Text = text.Text();
    if (!text.Excess().isEmpty())
      Log(tmWarning, N, texts::kBodyPastLength, texts::kExcessPrefix.toString() + text.Excess());
  }
  if (sms.Index > 0 && Memory().Holds(N, sms.Index, Identity(N))) {
    // Stored already (read, then listed; kept on the SIM; its delete cut off
    // by a crash or a reopened port): only the delete may still be due.
    DeleteFromModem(N);
  } else if (StoreOrDrop(N)) {
    DeleteFromModem(N, true);
  }
}

void ModemLineParser::ReportRows(int N, const QString& recipient, bool delivered, bool textMode) {
  const QString tag = texts::kTagDeliveryReport.toString();
  const QString broadcast = QString::fromLatin1(kBroadcastPhone);
  if (delivered) {
    if (recipient.isEmpty())
      Log(tmInformation, N, texts::kDeliveredNoNumber, tag, broadcast);
    else
      Log(tmInformation, N, texts::kDeliveredPrefix.toString() + recipient, tag, recipient);
  } else if (recipient.isEmpty()) {
    // Text mode and PDU mode differ here (type 1 and type 0).
    Log(textMode ? tmWarning : tmInformation, N, texts::kNotDeliveredNoNumber, tag, broadcast);
  } else {
    Log(tmWarning, N, texts::kNotDeliveredPrefix.toString() + recipient, tag, recipient);
  }
}

bool ModemLineParser::StoreOrDrop(int N) {
  SmsInfo& sms = channels_.Channel(N).sms_info;
  SharedTables& tables = service_.Tables();
  if (!tables.UserTable().IsOpen()) {
    // Without Users every sender would look unregistered.
    Log(tmError, N, texts::kKeptOnModem, texts::kUsersInactive.toString());
    return false;
  }
  // An empty phone would find a Users row without a phone.
  sms.IMSI = sms.Phone.isEmpty() ? QString() : service_.GetIMSIByPhone(sms.Phone);
  if (sms.IMSI.isEmpty()) {
    Log(tmWarning, N, texts::kDroppedUnregistered,
        texts::kSenderPrefix.toString() + sms.Phone + texts::kSenderNotRegistered.toString() +
            texts::kMessageTextPrefix.toString() + sms.Text);
    return true;
  }
  const bool receiveOpen = tables.ReceiveOpen();
  bool stored = false;
  try {
    // Closed Receive: the writer logs that, and the message stays on the modem.
    // Open: stored, or (not a unit message) dropped with the writer's format row.
    // A message read from the modem's storage stays there until its row is durable.
    std::optional<HeldMessage> held;
    if (sms.Index > 0 && !channels_.Channel(N).modem_setting().Line_Modem) {
      const MessageIdentity id = Identity(N);
      held = HeldMessage{N, sms.Index, id.phone, id.timeStamp, id.text};
      Memory();
    }
    stored = service_.StoreReceivedMessage(sms.Phone, sms.IMSI, N, sms.Text, QString::fromLatin1(kOtherSms), held);
  } catch (const std::exception& e) {
    Log(tmError, N, texts::kKeptOnModem, QString::fromUtf8(e.what()));
    return false;
  }
  // The format row names no text, and the modem's copy goes now: this row
  // keeps what the unit sent.
  if (receiveOpen && !stored)
    Log(tmWarning, N, texts::kDroppedUnregistered,
        texts::kSenderPrefix.toString() + sms.Phone + texts::kMessageTextPrefix.toString() + sms.Text);
  return receiveOpen;
}

void ModemLineParser::DeleteFromModem(int N, bool stored) {
  ModemChannel& channel = channels_.Channel(N);
  SmsInfo& sms = channel.sms_info;
  const ModemSetting setting = channel.modem_setting();
  // Forgotten at once: the index may hold a new message soon, which must not
  // be deleted by a later body without an index.
  const int index = std::exchange(sms.Index, 0);
  if (setting.Line_Modem || index == 0) return;
  // A listed message stays on the modem unless the channel deletes stored ones.
  const bool deletes = !(state_[std::size_t(N)].listed && setting.Delete_SMS == 0);
  if (!stored && !deletes) return;
  const MessageIdentity id = Identity(N);
  if (stored) Memory().Pending(N, index, id);
  // The modem's copy goes, and the message counts as stored, only once the
  // rows about it are durable: under a write lock of Log or Receive, at the
  // lock's commit. A failed commit leaves it on the modem for the next listing.
  const std::weak_ptr<platform::SerialPort> port = channel.Port();
  const std::uint64_t since = state_[std::size_t(N)].bodyRows;
  const std::uint64_t turn = state_[std::size_t(N)].slotTurn[index];
  service_.Tables().WhenRowsDurable(since, [this, N, index, id, stored, deletes, port, turn](bool durable) {
    if (!durable) {
      if (stored) Memory().Forget(N, index);
      Log(tmError, N, texts::kKeptOnModem, QString());
      return;
    }
    if (stored) Memory().Remember(N, index, id);
    // A delete made for a port closed since is dropped: the listing of the
    // reopened port finds the message remembered and deletes it then.
    if (!deletes || port.lock() != channels_.Channel(N).Port()) return;
    // Deleted meanwhile (the read messages all at once, or this delete's
    // twin), and perhaps holding a new message now: not this one's to delete.
    if (state_[std::size_t(N)].slotTurn[index] != turn) return;
    Log(tmInformation, N, texts::kDeletingReceived, QString());
    // Gone from the modem once confirmed: nothing is left there to be stored again.
    channels_.Engine().SendWhenFree(QStringLiteral("AT+CMGD=") + QString::number(index), N, {},
                                    [this, N, index](bool ok) {
                                      if (!ok) return;
                                      Memory().Forget(N, index);
                                      ++state_[std::size_t(N)].slotTurn[index];
                                    });
  });
}

}  // namespace core
