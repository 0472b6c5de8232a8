// Fuzz entry for the modem codecs. Each input goes through the PDU decoders
// as octets and as hexadecimal text, through the septet packing, and, read
// as Latin-1 (so that every byte reaches them as one character), through the
// line classifier and the reply field readers. Each result is checked against
// what must hold for any input; a violation aborts.
#include "core/modem/HexBytes.h"
#include "core/modem/LineClass.h"
#include "core/modem/ResponseFields.h"
#include "core/modem/Septets.h"
#include "core/modem/SmsDeliver.h"
#include "core/modem/SmsStatusReport.h"
#include "core/modem/SmsSubmit.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace core::modem;

void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "modem codec fuzz: %s\n", what);
    std::abort();
  }
}

void CheckAddress(const SmsAddress& address) {
  if (address.isAlphanumeric()) return;
  const QStringView digits = address.text.startsWith(u'+') ? QStringView(address.text).sliced(1) : address.text;
  Require(!address.text.startsWith(u'+') || address.type == kInternationalType, "\"+\" on a non-international address");
  for (const QChar c : digits) Require(c >= u'0' && c <= u'9', "address holds a non-digit");
}

void CheckPdus(QByteArrayView octets) {
  const std::optional<int> lengths[] = {std::nullopt, static_cast<int>(octets.size()),
                                        octets.isEmpty() ? 0 : static_cast<unsigned char>(octets[0])};
  for (const auto& length : lengths) {
    if (const auto sms = DecodeDeliver(octets, length)) {
      CheckAddress(sms->sender);
      CheckAddress(sms->serviceCentre);
      Require((sms->firstOctet & 0x03) == 0, "deliver with another message type");
      Require(sms->hasHeader() || sms->userData.header.isEmpty(), "header without its indicator");
      if (sms->coding == SmsCoding::Gsm7) Require(sms->userData.payload.size() <= 255, "more septets than a length octet counts");
    } else {
      Require(sms.error().message.startsWith(u"SMS-DELIVER: "), "deliver error without its context");
    }
    if (const auto report = DecodeStatusReport(octets, length)) {
      CheckAddress(report->recipient);
      Require(report->delivered() == (report->status == 0), "delivered is not status 0");
    } else {
      Require(report.error().message.startsWith(u"SMS-STATUS-REPORT: "), "report error without its context");
    }
  }
}

void CheckHex(QByteArrayView input) {
  const auto bytes = HexToBytes(input);
  if (!bytes) return;
  Require(bytes->size() * 2 == input.size(), "hex length");
  Require(bytes->toHex() == input.toByteArray().toLower(), "hex does not read back");
  const auto fromText = DecodeDeliverHex(QString::fromLatin1(input));
  const auto fromOctets = DecodeDeliver(*bytes);
  Require(fromText.ok() == fromOctets.ok(), "hex entry differs from the octet entry");
  if (fromText) Require(fromText->userData.text == fromOctets->userData.text, "hex entry text differs");
}

void CheckSeptets(QByteArrayView input) {
  QByteArray septets = input.toByteArray();
  for (char& c : septets) c = static_cast<char>(c & 0x7F);
  for (int fill = 0; fill < 7; fill += 3) {
    const QByteArray packed = PackSeptets(septets, fill);
    Require(packed.size() == PackedOctets(septets.size(), fill), "packed size");
    const auto back = UnpackSeptets(packed, septets.size(), fill);
    Require(back && *back == septets, "septets do not read back");
    if (!packed.isEmpty()) Require(!UnpackSeptets(packed.first(packed.size() - 1), septets.size(), fill), "short unpack passed");
  }
}

void CheckLine(const QString& line) {
  const LineKind kind = ClassifyLine(line);
  if (kind != LineKind::Unknown) {
    bool found = false;
    for (const LineClass& row : kLineClasses)
      if (row.kind == kind) found = line.startsWith(row.prefix);
    Require(found, "class whose prefix the line lacks");
  }
  const QStringList fields = SplitResponseFields(line);
  Require(fields.size() <= kMaxResponseFields, "more than 16 fields");
  for (const QString& field : fields)
    Require(!field.contains(u'"') && !field.contains(u',') && !field.contains(u'\r'), "separator inside a field");
  // Below the cap the fields are the body's commas apart: joined, they give
  // the body without its quotes, less a trailing comma's empty field.
  const qsizetype colon = line.indexOf(u':');
  QString body = line.mid(colon < 0 ? 1 : colon + 2);
  qsizetype end = 0;
  while (end < body.size() && body[end] != u'\0' && body[end] != u'\r' && body[end] != u'\n') ++end;
  body.truncate(end);
  body.remove(u'"');
  if (body.count(u',') < kMaxResponseFields) {
    QString joined = fields.join(u',');
    if (joined.size() < body.size()) joined.append(u',');
    Require(joined == body || (body.isEmpty() && fields.isEmpty()), "fields do not rejoin to the body");
  }
  for (int k = 0; k < 3; ++k) {
    const QString phone = ExtractPhoneField(line, k);
    Require(phone.isEmpty() || phone.startsWith(u'+'), "phone without \"+\"");
  }
  (void)IsDelivered(line);
  if (const auto index = ParseIndex(line)) Require(*index >= 0, "negative index");
  (void)ParseMessageReference(line);
  (void)ParsePduLength(line);
  (void)ConnectSpeedText(line);
  if (const auto reply = ParseErrorReply(line)) {
    Require(IsFinalResult(reply->kind), "error reply that is not final");
    Require(!reply->cms || reply->kind == LineKind::CmsError, "CMS text for another error");
  }
  if (IsSevenBitSendable(line) && line.size() <= kMaxSmsCharacters) {
    const auto pdu = BuildSubmitPdu(u"+380501234567", line, {});
    Require(pdu && pdu->hex.size() == 2 * (pdu->cmgsLength + 1), "sendable text refused or mislength");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  CheckPdus(input);
  CheckHex(input);
  CheckSeptets(input);
  CheckLine(QString::fromLatin1(input));
  return 0;
}
