#pragma once

#include "platform/ping/IcmpPacket.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <cstdint>

namespace platform {

// How an ICMP socket is opened. A datagram socket needs the caller's group in
// net.ipv4.ping_group_range (which also governs ICMPv6); the kernel then picks
// the echo identifier and hands over only the replies that carry it. A raw
// socket needs CAP_NET_RAW, sees every ICMP message that reaches the host and
// leaves the identifier to us.
enum class IcmpSocketKind { Datagram, Raw };

const char* IcmpSocketKindName(IcmpSocketKind kind);

// One non-blocking, close-on-exec ICMP socket of one family.
class IcmpSocket {
 public:
  IcmpSocket() = default;
  ~IcmpSocket();
  IcmpSocket(const IcmpSocket&) = delete;
  IcmpSocket& operator=(const IcmpSocket&) = delete;

  // False with `error` set when the system refuses the socket.
  bool Open(IcmpSocketKind kind, icmp::Family family, QString* error);
  void Close();

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  IcmpSocketKind Kind() const { return kind_; }
  icmp::Family Family() const { return family_; }
  // The identifier replies to this socket carry; for a datagram socket the
  // kernel writes it into every request, whatever the request said.
  std::uint16_t Identifier() const { return identifier_; }

  // Sends one ICMP message with the given TTL (hop limit on IPv6).
  bool Send(const QByteArray& message, const QHostAddress& to, int ttl, QString* error);

  // Reads one datagram into `buffer`. Returns its size, 0 when nothing is
  // waiting, or -1 with `error` set (a pending ICMP error on the socket, say).
  qsizetype Receive(QByteArray& buffer, QHostAddress* from, QString* error);

  // Whether what Receive returns starts with the IP header.
  bool DeliversIpHeader() const { return kind_ == IcmpSocketKind::Raw && family_ == icmp::Family::V4; }

 private:
  int fd_ = -1;
  IcmpSocketKind kind_ = IcmpSocketKind::Datagram;
  icmp::Family family_ = icmp::Family::V4;
  std::uint16_t identifier_ = 0;
};

}  // namespace platform
