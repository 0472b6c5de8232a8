#include "platform/ping/IcmpSocket.h"

#include <QtGlobal>

#include <arpa/inet.h>
#include <linux/icmp.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

QString systemError(const char* what, int code) {
  return QStringLiteral("%1: %2").arg(QLatin1String(what), qt_error_string(code));
}

// Raw sockets share every echo reply of the host, so each one in this process
// takes an identifier of its own, starting from the process id.
std::uint16_t nextRawIdentifier() {
  static std::atomic<std::uint16_t> next{static_cast<std::uint16_t>(::getpid())};
  return next.fetch_add(1, std::memory_order_relaxed);
}

bool toSockaddr(const QHostAddress& address, sockaddr_storage* out, socklen_t* length) {
  std::memset(out, 0, sizeof *out);
  bool isV4 = false;
  const quint32 v4 = address.toIPv4Address(&isV4);
  if (isV4) {
    auto* in = reinterpret_cast<sockaddr_in*>(out);
    in->sin_family = AF_INET;
    in->sin_addr.s_addr = htonl(v4);
    *length = sizeof *in;
    return true;
  }
  if (address.protocol() != QAbstractSocket::IPv6Protocol) return false;
  auto* in6 = reinterpret_cast<sockaddr_in6*>(out);
  in6->sin6_family = AF_INET6;
  const Q_IPV6ADDR bytes = address.toIPv6Address();
  std::memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
  bool numericScope = false;
  const uint scope = address.scopeId().toUInt(&numericScope);
  if (numericScope) in6->sin6_scope_id = scope;
  *length = sizeof *in6;
  return true;
}

}  // namespace

const char* IcmpSocketKindName(IcmpSocketKind kind) {
  return kind == IcmpSocketKind::Datagram ? "datagram" : "raw";
}

IcmpSocket::~IcmpSocket() { Close(); }

void IcmpSocket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  identifier_ = 0;
}

bool IcmpSocket::Open(IcmpSocketKind kind, icmp::Family family, QString* error) {
  Close();
  const int domain = family == icmp::Family::V4 ? AF_INET : AF_INET6;
  const int protocol = family == icmp::Family::V4 ? int{IPPROTO_ICMP} : int{IPPROTO_ICMPV6};
  const int type = (kind == IcmpSocketKind::Datagram ? SOCK_DGRAM : SOCK_RAW) | SOCK_NONBLOCK | SOCK_CLOEXEC;
  const int fd = ::socket(domain, type, protocol);
  if (fd < 0) {
    const int code = errno;
    if (kind == IcmpSocketKind::Datagram)
      *error = systemError("datagram ICMP socket (is the group in net.ipv4.ping_group_range?)", code);
    else
      *error = systemError("raw ICMP socket (needs CAP_NET_RAW)", code);
    return false;
  }

  std::uint16_t identifier = 0;
  if (kind == IcmpSocketKind::Datagram) {
    // Binding to port 0 makes the kernel choose the identifier now, so that
    // getsockname can tell it before the first request goes out.
    sockaddr_storage local{};
    socklen_t length = 0;
    if (family == icmp::Family::V4) {
      auto* in = reinterpret_cast<sockaddr_in*>(&local);
      in->sin_family = AF_INET;
      length = sizeof *in;
    } else {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&local);
      in6->sin6_family = AF_INET6;
      length = sizeof *in6;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
      *error = systemError("datagram ICMP socket: identifier", errno);
      ::close(fd);
      return false;
    }
    identifier = ntohs(family == icmp::Family::V4 ? reinterpret_cast<sockaddr_in*>(&local)->sin_port
                                                  : reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
  } else {
    identifier = nextRawIdentifier();
    // Let only echo replies through; the rest of the host's ICMP is not ours.
    // The check of each datagram stays, the filter only spares the reading.
    if (family == icmp::Family::V4) {
      icmp_filter filter{};
      filter.data = ~(1u << ICMP_ECHOREPLY);
      (void)::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    } else {
      icmp6_filter filter{};
      ICMP6_FILTER_SETBLOCKALL(&filter);
      ICMP6_FILTER_SETPASS(ICMP6_ECHO_REPLY, &filter);
      (void)::setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
    }
  }
  fd_ = fd;
  kind_ = kind;
  family_ = family;
  identifier_ = identifier;
  return true;
}

bool IcmpSocket::Send(const QByteArray& message, const QHostAddress& to, int ttl, QString* error) {
  if (fd_ < 0) {
    *error = QStringLiteral("ICMP socket not open");
    return false;
  }
  sockaddr_storage target{};
  socklen_t length = 0;
  if (!toSockaddr(to, &target, &length) ||
      (family_ == icmp::Family::V4) != (target.ss_family == AF_INET)) {
    *error = QStringLiteral("address %1 does not suit this ICMP socket").arg(to.toString());
    return false;
  }
  const int rc = family_ == icmp::Family::V4
                     ? ::setsockopt(fd_, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl)
                     : ::setsockopt(fd_, IPPROTO_IPV6, IPV6_UNICAST_HOPS, &ttl, sizeof ttl);
  if (rc != 0) {
    *error = systemError("setting the TTL", errno);
    return false;
  }
  const ssize_t sent = ::sendto(fd_, message.constData(), static_cast<size_t>(message.size()), 0,
                                reinterpret_cast<sockaddr*>(&target), length);
  if (sent < 0) {
    *error = systemError("sending the echo request", errno);
    return false;
  }
  if (sent != message.size()) {
    *error = QStringLiteral("echo request sent only in part");
    return false;
  }
  return true;
}

qsizetype IcmpSocket::Receive(QByteArray& buffer, QHostAddress* from, QString* error) {
  sockaddr_storage source{};
  socklen_t length = sizeof source;
  ssize_t got;
  do {
    got = ::recvfrom(fd_, buffer.data(), static_cast<size_t>(buffer.size()), MSG_TRUNC,
                     reinterpret_cast<sockaddr*>(&source), &length);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    *error = systemError("receiving", errno);
    return -1;
  }
  from->setAddress(reinterpret_cast<const sockaddr*>(&source));
  // A datagram longer than the buffer is cut; what counts is in its head.
  return std::min<qsizetype>(got, buffer.size());
}

}  // namespace platform
