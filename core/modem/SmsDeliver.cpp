#include "core/modem/SmsDeliver.h"

#include "core/modem/ByteReader.h"
#include "core/modem/HexBytes.h"

namespace core::modem {
namespace {

constexpr QStringView kContext = u"SMS-DELIVER";

Decoded<SmsDeliver> Fail(const CodecError& error) { return WithContext(kContext, error); }

}  // namespace

Decoded<SmsDeliver> DecodeDeliver(QByteArrayView pdu, std::optional<int> tpduLength) {
  ByteReader reader(pdu);
  SmsDeliver sms;

  auto centre = ReadLeadingServiceCentre(reader, pdu.size(), tpduLength);
  if (!centre) return Fail(centre.error());
  sms.serviceCentre = std::move(centre).value();

  const auto first = reader.Octet("first octet");
  if (!first) return Fail(first.error());
  if ((*first & 0x03) != 0x00)
    return Fail({QStringLiteral("first octet 0x%1 is not an SMS-DELIVER").arg(*first, 2, 16, QLatin1Char('0'))});
  sms.firstOctet = *first;

  auto sender = ReadAddress(reader, "originating address");
  if (!sender) return Fail(sender.error());
  sms.sender = std::move(sender).value();

  const auto pid = reader.Octet("protocol identifier");
  if (!pid) return Fail(pid.error());
  sms.protocolId = *pid;
  const auto dcs = reader.Octet("data coding scheme");
  if (!dcs) return Fail(dcs.error());
  sms.dataCodingScheme = *dcs;
  const auto coding = CodingOfScheme(*dcs);
  if (!coding) return Fail(coding.error());
  sms.coding = *coding;

  const auto time = ReadTimestamp(reader, "service-centre time stamp");
  if (!time) return Fail(time.error());
  sms.serviceCentreTime = *time;

  auto data = ReadUserData(reader, sms.coding, sms.hasHeader());
  if (!data) return Fail(data.error());
  sms.userData = std::move(data).value();
  return sms;
}

Decoded<SmsDeliver> DecodeDeliverHex(QStringView hex, std::optional<int> tpduLength) {
  const auto bytes = HexToBytes(hex);
  if (!bytes) return Fail(bytes.error());
  return DecodeDeliver(*bytes, tpduLength);
}

}  // namespace core::modem
