#include "platform/ping/IcmpPacket.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform::icmp;

namespace platform::icmp {
void PrintTo(ReplyVerdict verdict, std::ostream* os) { *os << VerdictName(verdict); }
}  // namespace platform::icmp

namespace {

QByteArray bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out.append(static_cast<char>(v));
  return out;
}

void putWord(QByteArray& data, int at, std::uint16_t value) {
  data[at] = static_cast<char>(value >> 8);
  data[at + 1] = static_cast<char>(value & 0xff);
}

// What the far end sends back: our request with the reply type.
QByteArray echoReply(Family family, std::uint16_t id, std::uint16_t seq, int size = 56) {
  QByteArray message = EchoRequest(family, id, seq, size);
  message[0] = static_cast<char>(family == Family::V4 ? kEchoReplyV4 : kEchoReplyV6);
  if (family == Family::V4) {
    putWord(message, 2, 0);
    putWord(message, 2, Checksum(message));
  }
  return message;
}

// An IPv4 header of `words` 32-bit words in front of `message`, as a raw socket reads it.
QByteArray withIpHeader(const QByteArray& message, int words = 5, int protocol = kProtocolIcmp) {
  QByteArray header(words * 4, '\0');
  header[0] = static_cast<char>(0x40 | words);
  putWord(header, 2, static_cast<std::uint16_t>(header.size() + message.size()));
  header[8] = 64;
  header[9] = static_cast<char>(protocol);
  header[12] = 127, header[15] = 1;  // 127.0.0.1 to 127.0.0.1
  header[16] = 127, header[19] = 1;
  return header + message;
}

}  // namespace

TEST(PingPacket, ChecksumMatchesKnownVectors) {
  struct Case {
    const char* what;
    QByteArray data;
    std::uint16_t checksum;
  };
  const std::vector<Case> cases = {
      // RFC 1071, section 3: the words sum to 0xddf2.
      {"RFC 1071 example", bytes({0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7}), 0x220d},
      {"odd length pads the last byte on the right", bytes({0x00, 0x01, 0xf2}), 0x0dfe},
      {"carries fold back in", bytes({0xff, 0xff, 0xff, 0xff, 0x00, 0x02}), 0xfffd},
      {"nothing", QByteArray(), 0xffff},
      {"zeros", QByteArray(6, '\0'), 0xffff},
  };
  for (const Case& c : cases) EXPECT_EQ(Checksum(c.data), c.checksum) << c.what;
}

TEST(PingPacket, EchoRequestBytes) {
  EXPECT_EQ(EchoRequest(Family::V4, 0x1234, 0x0001, 4),
            bytes({0x08, 0x00, 0xc3, 0xa6, 0x12, 0x34, 0x00, 0x01, 0x10, 0x11, 0x12, 0x13}));
  // The kernel fills in the ICMPv6 checksum.
  EXPECT_EQ(EchoRequest(Family::V6, 0xfedc, 0xba98, 2),
            bytes({0x80, 0x00, 0x00, 0x00, 0xfe, 0xdc, 0xba, 0x98, 0x10, 0x11}));
}

TEST(PingPacket, EchoRequestOfAnySizeCarriesItsPayloadAndAValidChecksum) {
  for (int size : {0, 1, 56, 57, 300, kMaxPayload, kMaxPayload + 1, -5}) {
    SCOPED_TRACE(size);
    const QByteArray request = EchoRequest(Family::V4, 0xffff, 0xfffe, size);
    const int expected = std::clamp(size, 0, kMaxPayload);
    ASSERT_EQ(request.size(), kHeaderSize + expected);
    EXPECT_EQ(request.mid(kHeaderSize), EchoPayload(expected));
    EXPECT_EQ(Checksum(request), 0);
  }
  // The pattern counts on past 0xff.
  const QByteArray payload = EchoPayload(300);
  EXPECT_EQ(static_cast<std::uint8_t>(payload[0]), 0x10);
  EXPECT_EQ(static_cast<std::uint8_t>(payload[0xef]), 0xff);
  EXPECT_EQ(static_cast<std::uint8_t>(payload[0xf0]), 0x00);
}

TEST(PingPacket, ReplyCheckTellsOursFromTheRest) {
  constexpr std::uint16_t id = 0x4242;
  constexpr std::uint16_t seq = 7;
  const QByteArray ours = echoReply(Family::V4, id, seq);
  QByteArray flipped = ours;
  flipped[20] = static_cast<char>(flipped[20] ^ 0x01);
  QByteArray unreachable = ours;
  unreachable[0] = 3;
  putWord(unreachable, 2, 0);
  putWord(unreachable, 2, Checksum(unreachable));
  QByteArray nonZeroCode = ours;
  nonZeroCode[1] = 1;
  putWord(nonZeroCode, 2, 0);
  putWord(nonZeroCode, 2, Checksum(nonZeroCode));
  QByteArray ipv6Version = withIpHeader(ours);
  ipv6Version[0] = 0x65;
  QByteArray headerPastEnd = withIpHeader(ours).left(23);

  struct Case {
    const char* what;
    QByteArray datagram;
    bool ipHeader;
    ReplyVerdict verdict;
  };
  const std::vector<Case> cases = {
      {"ours", ours, false, ReplyVerdict::Ours},
      {"ours, no payload", echoReply(Family::V4, id, seq, 0), false, ReplyVerdict::Ours},
      {"ours behind an IP header", withIpHeader(ours), true, ReplyVerdict::Ours},
      {"ours behind an IP header with options", withIpHeader(ours, 7), true, ReplyVerdict::Ours},
      {"stale: an earlier request's answer", echoReply(Family::V4, id, seq - 1), false,
       ReplyVerdict::OtherSequence},
      {"a later sequence", echoReply(Family::V4, id, seq + 1), false, ReplyVerdict::OtherSequence},
      {"another identifier", echoReply(Family::V4, id + 1, seq), false, ReplyVerdict::OtherIdentifier},
      {"identifier and sequence swapped", echoReply(Family::V4, seq, id), false,
       ReplyVerdict::OtherIdentifier},
      {"our own request looped back", EchoRequest(Family::V4, id, seq, 56), false,
       ReplyVerdict::NotEchoReply},
      {"destination unreachable", unreachable, false, ReplyVerdict::NotEchoReply},
      {"echo reply with a code", nonZeroCode, false, ReplyVerdict::NotEchoReply},
      {"an ICMPv6 reply on an IPv4 socket", echoReply(Family::V6, id, seq), false,
       ReplyVerdict::NotEchoReply},
      {"a flipped payload bit", flipped, false, ReplyVerdict::BadChecksum},
      {"seven bytes", ours.left(7), false, ReplyVerdict::TooShort},
      {"empty", QByteArray(), false, ReplyVerdict::TooShort},
      {"IP header alone, cut", withIpHeader(ours).left(19), true, ReplyVerdict::TooShort},
      {"IP header longer than the datagram", headerPastEnd, true, ReplyVerdict::TooShort},
      {"IP header claims under 20 bytes", [&] {
         QByteArray d = withIpHeader(ours);
         d[0] = 0x44;
         return d;
       }(), true, ReplyVerdict::TooShort},
      {"IP header, ICMP message cut", withIpHeader(ours).left(27), true, ReplyVerdict::TooShort},
      {"UDP behind the IP header", withIpHeader(ours, 5, 17), true, ReplyVerdict::NotIcmp},
      {"not IPv4", ipv6Version, true, ReplyVerdict::NotIcmp},
      {"IP header where none is expected", withIpHeader(ours), false, ReplyVerdict::NotEchoReply},
  };
  for (const Case& c : cases) {
    const ReplyExpectation expect{Family::V4, c.ipHeader, id, seq};
    EXPECT_EQ(CheckEchoReply(c.datagram, expect), c.verdict) << c.what;
  }
}

TEST(PingPacket, Icmpv6ReplyCheck) {
  constexpr std::uint16_t id = 0x0102;
  constexpr std::uint16_t seq = 0xffff;
  const ReplyExpectation expect{Family::V6, false, id, seq};
  QByteArray corrupt = echoReply(Family::V6, id, seq);
  corrupt[2] = 0x55;  // checked by the kernel, not by us
  struct Case {
    const char* what;
    QByteArray datagram;
    ReplyVerdict verdict;
  };
  const std::vector<Case> cases = {
      {"ours", echoReply(Family::V6, id, seq), ReplyVerdict::Ours},
      {"ours, checksum field as the kernel left it", corrupt, ReplyVerdict::Ours},
      {"sequence wrapped past ours", echoReply(Family::V6, id, 0), ReplyVerdict::OtherSequence},
      {"another identifier", echoReply(Family::V6, 0x0201, seq), ReplyVerdict::OtherIdentifier},
      {"our request", EchoRequest(Family::V6, id, seq, 56), ReplyVerdict::NotEchoReply},
      {"an IPv4 reply", echoReply(Family::V4, id, seq), ReplyVerdict::NotEchoReply},
      {"header cut", echoReply(Family::V6, id, seq).left(6), ReplyVerdict::TooShort},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckEchoReply(c.datagram, expect), c.verdict) << c.what;
}
