#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

// Building and checking ICMP echo messages, bytes in and bytes out; no sockets.
namespace platform::icmp {

enum class Family { V4, V6 };

inline constexpr std::uint8_t kEchoReplyV4 = 0;
inline constexpr std::uint8_t kEchoRequestV4 = 8;
inline constexpr std::uint8_t kEchoRequestV6 = 128;
inline constexpr std::uint8_t kEchoReplyV6 = 129;
inline constexpr std::uint8_t kProtocolIcmp = 1;

// Type, code, checksum, identifier, sequence.
inline constexpr int kHeaderSize = 8;
// The most an IPv4 datagram can carry after a 20-byte IP header and the ICMP header.
inline constexpr int kMaxPayload = 65535 - 20 - kHeaderSize;

// Internet checksum (RFC 1071): the ones' complement of the ones' complement sum
// of the big-endian 16-bit words of `data`, an odd last byte padded with zero.
// A message that carries its checksum sums to 0.
std::uint16_t Checksum(QByteArrayView data);

// The payload pattern of an echo request: `size` bytes counting up from 0x10.
QByteArray EchoPayload(int size);

// An echo request with `payloadSize` bytes of EchoPayload (clamped to
// 0..kMaxPayload). IPv4 carries its checksum; IPv6 leaves it 0, since the
// ICMPv6 checksum covers a pseudo-header the kernel fills in on sending.
QByteArray EchoRequest(Family family, std::uint16_t identifier, std::uint16_t sequence,
                       int payloadSize);

struct ReplyExpectation {
  Family family = Family::V4;
  // Raw IPv4 sockets hand over the IP header in front of the ICMP message;
  // datagram sockets and all IPv6 sockets do not.
  bool withIpHeader = false;
  std::uint16_t identifier = 0;
  std::uint16_t sequence = 0;
};

enum class ReplyVerdict {
  Ours,
  TooShort,         // less than an ICMP header (or a broken IP header)
  NotIcmp,          // the IP header names another protocol or version
  NotEchoReply,     // another ICMP type or code
  BadChecksum,      // IPv4 only; the kernel checks ICMPv6 before we see it
  OtherIdentifier,  // another program's (or Pinger's) echo
  OtherSequence,    // ours, but an answer to an earlier request
};

// Whether `datagram`, as read from an ICMP socket, answers the request with the
// expected identifier and sequence. Where it came from is the caller's check.
ReplyVerdict CheckEchoReply(QByteArrayView datagram, const ReplyExpectation& expect);

const char* VerdictName(ReplyVerdict verdict);

}  // namespace platform::icmp
