#pragma once

#include "platform/ping/IcmpPacket.h"
#include "platform/ping/IcmpSocket.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace platform {

// ICMP echo to one host and the name lookup that finds it. Lives on the
// thread that owns it; both operations return at once and end in a signal
// delivered from that thread's event loop, never from inside the call.
//
// One echo request at a time: Ping() while one is outstanding is refused
// (returns false, emits nothing, leaves the outstanding one alone). Settings
// changed meanwhile apply from the next request.
class Pinger : public QObject {
  Q_OBJECT

 public:
  enum class SocketPreference {
    Auto,          // a datagram socket where allowed, else a raw one
    DatagramOnly,
    RawOnly,
  };

  // Error codes of DnsLookupDone.
  enum LookupError {
    LookupOk = 0,
    LookupHostNotFound = 1,  // the name does not resolve (or to no usable address)
    LookupFailed = 2,        // the resolver could not be asked, or the name is malformed
  };

  explicit Pinger(QObject* parent = nullptr);
  ~Pinger() override;

  // Payload bytes of a request (0..icmp::kMaxPayload); 56 at first.
  void SetSize(int bytes);
  int Size() const { return size_; }
  // How long a request waits for its answer; at least 1 ms; 4000 at first.
  void SetTimeoutMs(int ms);
  int TimeoutMs() const { return timeoutMs_; }
  // TTL (IPv4) or hop limit (IPv6) of a request, 1..255; 64 at first.
  void SetTtl(int ttl);
  int Ttl() const { return ttl_; }
  // Which socket kind to use; takes effect from the next request.
  void SetSocketPreference(SocketPreference preference);
  SocketPreference Preference() const { return preference_; }

  // Resolves `name` (a host name, or a dotted IPv4 or an IPv6 address, which
  // resolve without asking anyone) and emits DnsLookupDone. An IPv4 address
  // is preferred to an IPv6 one. On success the address also becomes
  // Address(); on failure Address() stays as it was. A lookup started while
  // another is outstanding replaces it: only the newer one is reported.
  void LookupHost(const QString& name);
  bool IsLookingUp() const { return lookupToken_ != 0; }

  // The host the echo requests go to; null until set or looked up. An
  // IPv4-mapped IPv6 address counts as IPv4.
  void SetAddress(const QHostAddress& address);
  QHostAddress Address() const { return address_; }

  // Sends an echo request to Address() and returns true; EchoReply follows
  // once, after the answer or the time-out. Failures to open a socket or to
  // send end the request early as not answered, with LastError() telling why.
  // Returns false only when a request is still outstanding.
  bool Ping();
  bool IsBusy() const { return busy_; }

  // Why the last request went unanswered (no address, no socket, a send
  // error, an ICMP error reported on the socket, or simply the time-out);
  // empty after an answered one.
  QString LastError() const { return lastError_; }
  // The kind of the socket in use, none before the first request and after a
  // failure to open one.
  std::optional<IcmpSocketKind> ActiveSocketKind() const;
  // Identifier and sequence the current (or last) request carries.
  std::uint16_t Identifier() const { return socket_.Identifier(); }
  std::uint16_t Sequence() const { return sequence_; }

 signals:
  void DnsLookupDone(int error, const QHostAddress& address);
  // `rttMs` is the round trip in milliseconds when answered, -1 otherwise.
  void EchoReply(bool answered, int rttMs);

 private slots:
  void onLookupResult(const QHostInfo& info);

 private:
  bool ensureSocket(icmp::Family family);
  void drainSocket();
  void onReadable();
  void onTimeout();
  void finish(bool answered, int rttMs);
  void deliverLookup(int token, int error, const QHostAddress& address);

  int size_ = 56;
  int timeoutMs_ = 4000;
  int ttl_ = 64;
  SocketPreference preference_ = SocketPreference::Auto;

  QHostAddress address_;
  int lookupToken_ = 0;   // the outstanding lookup, 0 when none
  int nextLookupToken_ = 1;
  int lookupId_ = -1;      // QHostInfo's id of the outstanding lookup, -1 when none
  int lookupIdToken_ = 0;  // and the token it reports under

  IcmpSocket socket_;
  SocketPreference openedFor_ = SocketPreference::Auto;
  std::unique_ptr<QSocketNotifier> notifier_;
  QByteArray buffer_;
  QTimer timer_;
  QElapsedTimer sentAt_;
  bool busy_ = false;
  std::uint16_t sequence_ = 0;
  QString lastError_;
};

}  // namespace platform
