#include "core/modem/SmsStatusReport.h"

#include "core/modem/ByteReader.h"
#include "core/modem/HexBytes.h"

namespace core::modem {
namespace {

constexpr QStringView kContext = u"SMS-STATUS-REPORT";

Decoded<SmsStatusReport> Fail(const CodecError& error) { return WithContext(kContext, error); }

}  // namespace

Decoded<SmsStatusReport> DecodeStatusReport(QByteArrayView pdu, std::optional<int> tpduLength) {
  ByteReader reader(pdu);
  SmsStatusReport report;

  auto centre = ReadLeadingServiceCentre(reader, pdu.size(), tpduLength);
  if (!centre) return Fail(centre.error());
  report.serviceCentre = std::move(centre).value();

  const auto first = reader.Octet("first octet");
  if (!first) return Fail(first.error());
  if ((*first & 0x03) != 0x02)
    return Fail({QStringLiteral("first octet 0x%1 is not an SMS-STATUS-REPORT").arg(*first, 2, 16, QLatin1Char('0'))});
  report.firstOctet = *first;

  const auto reference = reader.Octet("message reference");
  if (!reference) return Fail(reference.error());
  report.messageReference = *reference;

  auto recipient = ReadAddress(reader, "recipient address");
  if (!recipient) return Fail(recipient.error());
  report.recipient = std::move(recipient).value();

  const auto centreTime = ReadTimestamp(reader, "service-centre time stamp");
  if (!centreTime) return Fail(centreTime.error());
  report.serviceCentreTime = *centreTime;
  const auto discharge = ReadTimestamp(reader, "discharge time");
  if (!discharge) return Fail(discharge.error());
  report.dischargeTime = *discharge;

  const auto status = reader.Octet("status");
  if (!status) return Fail(status.error());
  report.status = *status;
  return report;
}

Decoded<SmsStatusReport> DecodeStatusReportHex(QStringView hex, std::optional<int> tpduLength) {
  const auto bytes = HexToBytes(hex);
  if (!bytes) return Fail(bytes.error());
  return DecodeStatusReport(*bytes, tpduLength);
}

}  // namespace core::modem
