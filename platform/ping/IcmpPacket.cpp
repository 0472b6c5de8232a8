#include "platform/ping/IcmpPacket.h"

#include <algorithm>

namespace platform::icmp {

namespace {

std::uint8_t byteAt(QByteArrayView data, qsizetype i) {
  return static_cast<std::uint8_t>(data[i]);
}

std::uint16_t word(QByteArrayView data, qsizetype i) {
  return static_cast<std::uint16_t>((byteAt(data, i) << 8) | byteAt(data, i + 1));
}

void putWord(QByteArray& out, qsizetype i, std::uint16_t value) {
  out[i] = static_cast<char>(value >> 8);
  out[i + 1] = static_cast<char>(value & 0xff);
}

}  // namespace

std::uint16_t Checksum(QByteArrayView data) {
  std::uint64_t sum = 0;
  const qsizetype n = data.size();
  for (qsizetype i = 0; i + 1 < n; i += 2) sum += word(data, i);
  if (n % 2 != 0) sum += static_cast<std::uint64_t>(byteAt(data, n - 1)) << 8;
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum & 0xffff);
}

QByteArray EchoPayload(int size) {
  QByteArray payload(std::max(size, 0), Qt::Uninitialized);
  for (qsizetype i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>((0x10 + i) & 0xff);
  return payload;
}

QByteArray EchoRequest(Family family, std::uint16_t identifier, std::uint16_t sequence,
                       int payloadSize) {
  QByteArray message(kHeaderSize, '\0');
  message[0] = static_cast<char>(family == Family::V4 ? kEchoRequestV4 : kEchoRequestV6);
  putWord(message, 4, identifier);
  putWord(message, 6, sequence);
  message += EchoPayload(std::clamp(payloadSize, 0, kMaxPayload));
  if (family == Family::V4) putWord(message, 2, Checksum(message));
  return message;
}

ReplyVerdict CheckEchoReply(QByteArrayView datagram, const ReplyExpectation& expect) {
  QByteArrayView message = datagram;
  if (expect.family == Family::V4 && expect.withIpHeader) {
    if (datagram.size() < 20) return ReplyVerdict::TooShort;
    if ((byteAt(datagram, 0) >> 4) != 4) return ReplyVerdict::NotIcmp;
    const qsizetype headerLength = (byteAt(datagram, 0) & 0x0f) * 4;
    if (headerLength < 20 || headerLength > datagram.size()) return ReplyVerdict::TooShort;
    if (byteAt(datagram, 9) != kProtocolIcmp) return ReplyVerdict::NotIcmp;
    message = datagram.sliced(headerLength);
  }
  if (message.size() < kHeaderSize) return ReplyVerdict::TooShort;
  const std::uint8_t replyType = expect.family == Family::V4 ? kEchoReplyV4 : kEchoReplyV6;
  if (byteAt(message, 0) != replyType || byteAt(message, 1) != 0) return ReplyVerdict::NotEchoReply;
  if (expect.family == Family::V4 && Checksum(message) != 0) return ReplyVerdict::BadChecksum;
  if (word(message, 4) != expect.identifier) return ReplyVerdict::OtherIdentifier;
  if (word(message, 6) != expect.sequence) return ReplyVerdict::OtherSequence;
  return ReplyVerdict::Ours;
}

const char* VerdictName(ReplyVerdict verdict) {
  switch (verdict) {
    case ReplyVerdict::Ours: return "Ours";
    case ReplyVerdict::TooShort: return "TooShort";
    case ReplyVerdict::NotIcmp: return "NotIcmp";
    case ReplyVerdict::NotEchoReply: return "NotEchoReply";
    case ReplyVerdict::BadChecksum: return "BadChecksum";
    case ReplyVerdict::OtherIdentifier: return "OtherIdentifier";
    case ReplyVerdict::OtherSequence: return "OtherSequence";
  }
  return "?";
}

}  // namespace platform::icmp
