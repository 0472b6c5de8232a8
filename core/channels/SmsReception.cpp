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

#include <QTimer>

#include <chrono>
#include <utility>

#include "core/channels/AtEngine.h"
#include "core/channels/ChannelSet.h"
#include "core/channels/LineParserTexts.h"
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
    return body;
  }
  if (const auto report = modem::DecodeStatusReportHex(pdu, tpduLength)) return FromReport(*report);
  return Undecodable(deliver.error());
}

bool EndsEmptyBody(QStringView line) {
  return line == u"OK" || line == u"ERROR" || line.startsWith(u"+CMS ERROR:") || line.startsWith(u"+CME ERROR:");
}

// ---- headers -----------------------------------------------------------------------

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
  state.readDuringInit = read.duringInit;
  state.pduLength = PduMode(N) ? modem::ParsePduLength(line) : std::nullopt;
  sms.WaitBody = 1;
}

void ModemLineParser::ListHeader(int N, QStringView line) {
  SmsInfo& sms = channels_.Channel(N).sms_info;
  ParserState& state = state_[std::size_t(N)];
  if (PduMode(N)) {
    // +CMGL: 1,1,,25  -- no sender here; the PDU that follows has it.
    sms.Phone.clear();
    state.pduLength = modem::ParsePduLength(line);
  } else {
    sms.Phone = modem::ExtractPhoneField(line, 2);
    // A report in the listing has no phone in field 2: not a message body.
    if (sms.Phone.size() != 13) return;
    state.pduLength.reset();
  }
  // +CMGL: 3,...  -> 3: deleted right after its row, like a read message.
  const QStringList fields = modem::SplitResponseFields(line);
  bool ok = false;
  const int index = fields.value(0).trimmed().toInt(&ok);
  sms.Index = ok && index > 0 ? index : 0;
  sms.Report = 0;
  state.listed = true;
  sms.WaitBody = 1;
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
    Log(tmInformation, N, texts::kSmsReceived, texts::kTagCmtText.toString());
  }
  sms.Index = 0;
  sms.Report = 0;
  state.listed = false;
  sms.WaitBody = 1;
}

void ModemLineParser::Announced(int N, QStringView line) {
  Log(tmInformation, N, texts::kSmsReceived, texts::kTagCmtiText.toString());
  const std::optional<int> index = modem::ParseIndex(line);
  if (!index) return;
  // A new message there: whatever was stored from that index is gone.
  state_[std::size_t(N)].undeleted.erase(*index);
  QueueRead(N, *index, false);
}

void ModemLineParser::QueueRead(int N, int index, bool report) {
  ParserState& state = state_[std::size_t(N)];
  if (state.reads.size() >= kMaxPendingReads) state.reads.pop_front();
  ModemChannel& channel = channels_.Channel(N);
  state.reads.push_back({index, report, channel.Port(), channel.InitRunning()});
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
  if (state.out) {
    if (state.out->port.lock() == port) return;
    // Out on a port closed since: its answer never comes.
    state.out.reset();
    state.answered = false;
  }
  while (!state.reads.empty() && state.reads.front().port.lock() != port) state.reads.pop_front();
  if (state.reads.empty()) return;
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
// `stored` (index -> sender and text) holds the message of `sms`.
bool Holds(const std::map<int, std::pair<QString, QString>>& stored, const SmsInfo& sms) {
  const auto it = stored.find(sms.Index);
  return sms.Index > 0 && it != stored.end() && it->second == std::pair(sms.Phone, sms.Text);
}
}  // namespace

bool ModemLineParser::StoredInThisInit(int N, bool ofInit) {
  ParserState& state = state_[std::size_t(N)];
  const std::shared_ptr<platform::SerialPort> port = channels_.Channel(N).Port();
  // Indices are reused once the initialisation is over, and on another port.
  if (!ofInit || state.initPort.lock() != port) {
    state.initStored.clear();
    state.initPort = port;
    return false;
  }
  return Holds(state.initStored, channels_.Channel(N).sms_info);
}

bool ModemLineParser::StoredNotDeleted(int N) const {
  return Holds(state_[std::size_t(N)].undeleted, channels_.Channel(N).sms_info);
}

void ModemLineParser::RememberStored(int N, bool ofInit) {
  const SmsInfo& sms = channels_.Channel(N).sms_info;
  if (ofInit && sms.Index > 0) state_[std::size_t(N)].initStored[sms.Index] = {sms.Phone, sms.Text};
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
  QueueRead(N, *index, true);
}

// ---- bodies ------------------------------------------------------------------------

void ModemLineParser::MessageBody(int N, QStringView line) {
  SmsInfo& sms = channels_.Channel(N).sms_info;
  ParserState& state = state_[std::size_t(N)];
  sms.WaitBody = 0;
  // The body of the read that is out: the next read follows once this one
  // is handled (its AT+CMGD, if any, goes first).
  struct NextRead {
    ModemLineParser& parser;
    int N;
    bool due;
    ~NextRead() {
      ParserState& s = parser.state_[std::size_t(N)];
      s.listed = false;
      s.readDuringInit = false;
      if (!due) return;
      s.out.reset();
      s.answered = false;
      parser.SendNextRead(N);
    }
  } nextRead{*this, N, state.out.has_value() && state.answered};
  const bool ofInit = state.listed || state.readDuringInit;
  const bool reportExpected = std::exchange(sms.Report, std::uint8_t(0)) != 0;
  const std::optional<int> length = std::exchange(state_[std::size_t(N)].pduLength, std::nullopt);
  const bool endsBody = EndsEmptyBody(line);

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
        break;
    }
  } else if (reportExpected) {
    // Text mode: the report read by AT+CMGR is not parsed; its header gave the phone.
    Log(tmInformation, N, texts::kReportReceivedPrefix.toString() + sms.Phone, texts::kTagCdsi.toString());
    DeleteFromModem(N);
    if (endsBody) Classify(N, line);
    return;
  } else {
    // "+CMGR: ..." then "OK": the message text was empty.
    sms.Text = endsBody ? QString() : line.toString();
  }
  if (StoredInThisInit(N, ofInit)) {
    // Stored (and deleted, where the channel deletes) when it was handled first.
    sms.Index = 0;
  } else if (StoredNotDeleted(N)) {
    // Stored before the port was reopened; only its delete is still due.
    DeleteFromModem(N);
  } else if (StoreOrDrop(N)) {
    RememberStored(N, ofInit);
    DeleteFromModem(N);
  }
  if (endsBody) Classify(N, line);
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
  const bool receiveOpen = tables.ReceiveTable().IsOpen();
  try {
    // Closed Receive: the writer logs that, and the message stays on the modem.
    // Open: stored, or (not a unit message) dropped with the writer's format row.
    service_.StoreReceivedMessage(sms.Phone, sms.IMSI, N, sms.Text, QString::fromLatin1(kOtherSms));
  } catch (const std::exception& e) {
    Log(tmError, N, texts::kKeptOnModem, QString::fromUtf8(e.what()));
    return false;
  }
  return receiveOpen;
}

void ModemLineParser::DeleteFromModem(int N) {
  ModemChannel& channel = channels_.Channel(N);
  SmsInfo& sms = channel.sms_info;
  const ModemSetting setting = channel.modem_setting();
  // A listed message stays on the modem unless the channel deletes stored ones.
  const bool listed = state_[std::size_t(N)].listed;
  if (setting.Line_Modem || sms.Index == 0 || (listed && setting.Delete_SMS == 0)) {
    sms.Index = 0;
    return;
  }
  // Forgotten before the command goes out: the index may hold a new message
  // soon, which must not be deleted by a later body without an index.
  const int index = std::exchange(sms.Index, 0);
  // The modem's copy goes only once the rows about it are committed.
  if (!service_.Tables().CommitGroupedRows()) {
    Log(tmError, N, texts::kKeptOnModem, QString());
    return;
  }
  Log(tmInformation, N, texts::kDeletingReceived, QString());
  std::map<int, std::pair<QString, QString>>& undeleted = state_[std::size_t(N)].undeleted;
  undeleted[index] = {sms.Phone, sms.Text};
  channels_.Engine().SendWhenFree(QStringLiteral("AT+CMGD=") + QString::number(index), N, [this, N, index] {
    state_[std::size_t(N)].undeleted.erase(index);
  });
}

}  // namespace core
