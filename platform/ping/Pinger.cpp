#include "platform/ping/Pinger.h"

#include <QHostInfo>
#include <QSocketNotifier>

#include <algorithm>

namespace platform {

namespace {

// A reply cannot be larger than an IPv4 datagram; anything past the ICMP
// header only has to be read, not kept whole.
constexpr qsizetype kReceiveBuffer = 65536;

icmp::Family familyOf(const QHostAddress& address) {
  return address.protocol() == QAbstractSocket::IPv4Protocol ? icmp::Family::V4 : icmp::Family::V6;
}

bool sameHost(const QHostAddress& a, const QHostAddress& b) {
  if (a.protocol() != b.protocol()) return false;
  if (a.protocol() == QAbstractSocket::IPv4Protocol) return a.toIPv4Address() == b.toIPv4Address();
  const Q_IPV6ADDR x = a.toIPv6Address();
  const Q_IPV6ADDR y = b.toIPv6Address();
  return std::equal(std::begin(x.c), std::end(x.c), std::begin(y.c));
}

QHostAddress normalized(const QHostAddress& address) {
  bool isV4 = false;
  const quint32 v4 = address.toIPv4Address(&isV4);
  return isV4 ? QHostAddress(v4) : address;
}

QHostAddress preferredAddress(const QList<QHostAddress>& addresses) {
  for (const QHostAddress& a : addresses)
    if (normalized(a).protocol() == QAbstractSocket::IPv4Protocol) return normalized(a);
  for (const QHostAddress& a : addresses)
    if (a.protocol() == QAbstractSocket::IPv6Protocol) return a;
  return {};
}

}  // namespace

Pinger::Pinger(QObject* parent) : QObject(parent), buffer_(kReceiveBuffer, Qt::Uninitialized) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &Pinger::onTimeout);
}

// An outstanding lookup is left to run out rather than aborted; its result
// goes nowhere once this object is gone, and is dropped when replaced. The
// lookup reports to a named slot: Qt 6.4 leaks a functor given to lookupHost
// when its context object goes first, or when the lookup is aborted.
Pinger::~Pinger() { notifier_.reset(); }

void Pinger::SetSize(int bytes) { size_ = std::clamp(bytes, 0, icmp::kMaxPayload); }
void Pinger::SetTimeoutMs(int ms) { timeoutMs_ = std::max(ms, 1); }
void Pinger::SetTtl(int ttl) { ttl_ = std::clamp(ttl, 1, 255); }

void Pinger::SetSocketPreference(SocketPreference preference) {
  if (preference == preference_) return;
  preference_ = preference;
}

void Pinger::SetAddress(const QHostAddress& address) { address_ = normalized(address); }

std::optional<IcmpSocketKind> Pinger::ActiveSocketKind() const {
  if (!socket_.IsOpen()) return std::nullopt;
  return socket_.Kind();
}

void Pinger::LookupHost(const QString& name) {
  const int token = nextLookupToken_++;
  if (nextLookupToken_ <= 0) nextLookupToken_ = 1;
  lookupToken_ = token;
  lookupId_ = -1;

  const QString trimmed = name.trimmed();
  QHostAddress literal;
  if (trimmed.isEmpty() || literal.setAddress(trimmed)) {
    const int error = trimmed.isEmpty() ? LookupFailed : LookupOk;
    QTimer::singleShot(0, this, [this, token, error, literal] { deliverLookup(token, error, literal); });
    return;
  }
  lookupId_ = QHostInfo::lookupHost(trimmed, this, SLOT(onLookupResult(QHostInfo)));
  lookupIdToken_ = token;
}

void Pinger::onLookupResult(const QHostInfo& info) {
  if (info.lookupId() != lookupId_) return;  // a replaced lookup
  if (info.error() != QHostInfo::NoError) {
    deliverLookup(lookupIdToken_, info.error() == QHostInfo::HostNotFound ? LookupHostNotFound : LookupFailed,
                  {});
    return;
  }
  const QHostAddress found = preferredAddress(info.addresses());
  deliverLookup(lookupIdToken_, found.isNull() ? LookupHostNotFound : LookupOk, found);
}

void Pinger::deliverLookup(int token, int error, const QHostAddress& address) {
  if (token != lookupToken_) return;  // replaced by a newer lookup
  lookupToken_ = 0;
  lookupId_ = -1;
  const QHostAddress result = error == LookupOk ? normalized(address) : QHostAddress();
  if (error == LookupOk) address_ = result;
  emit DnsLookupDone(error, result);
}

bool Pinger::ensureSocket(icmp::Family family) {
  if (socket_.IsOpen() && socket_.Family() == family && openedFor_ == preference_) return true;
  notifier_.reset();
  socket_.Close();

  QString datagramError;
  QString rawError;
  if (preference_ != SocketPreference::RawOnly)
    socket_.Open(IcmpSocketKind::Datagram, family, &datagramError);
  if (!socket_.IsOpen() && preference_ != SocketPreference::DatagramOnly)
    socket_.Open(IcmpSocketKind::Raw, family, &rawError);
  if (!socket_.IsOpen()) {
    QStringList reasons;
    if (!datagramError.isEmpty()) reasons << datagramError;
    if (!rawError.isEmpty()) reasons << rawError;
    lastError_ = QStringLiteral("no ICMP socket: ") + reasons.join(QStringLiteral("; "));
    return false;
  }
  openedFor_ = preference_;
  notifier_ = std::make_unique<QSocketNotifier>(socket_.Descriptor(), QSocketNotifier::Read);
  notifier_->setEnabled(false);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &Pinger::onReadable);
  return true;
}

bool Pinger::Ping() {
  if (busy_) return false;
  busy_ = true;
  ++sequence_;
  lastError_.clear();

  // Failures end the request from the event loop too, like a time-out of 0.
  auto failSoon = [this] {
    timer_.start(0);
    return true;
  };
  if (address_.isNull()) {
    lastError_ = QStringLiteral("no address to ping");
    return failSoon();
  }
  const icmp::Family family = familyOf(address_);
  if (!ensureSocket(family)) return failSoon();
  drainSocket();

  const QByteArray request = icmp::EchoRequest(family, socket_.Identifier(), sequence_, size_);
  if (!socket_.Send(request, address_, ttl_, &lastError_)) return failSoon();
  sentAt_.start();
  notifier_->setEnabled(true);
  timer_.start(timeoutMs_);
  return true;
}

// Replies that arrived while no request was outstanding answer nothing.
void Pinger::drainSocket() {
  QHostAddress from;
  QString ignored;
  for (int i = 0; i < 100000; ++i) {
    if (socket_.Receive(buffer_, &from, &ignored) == 0) return;
  }
}

void Pinger::onReadable() {
  if (!busy_) return;
  const icmp::ReplyExpectation expect{socket_.Family(), socket_.DeliversIpHeader(), socket_.Identifier(),
                                      sequence_};
  // Bounded, so that a flood of foreign ICMP on a raw socket cannot hold the
  // event loop; the notifier fires again for what is left.
  for (int i = 0; i < 256; ++i) {
    QHostAddress from;
    QString error;
    const qsizetype got = socket_.Receive(buffer_, &from, &error);
    if (got == 0) return;
    if (got < 0) {
      lastError_ = error;  // an ICMP error for our request, say; the time-out still decides
      continue;
    }
    if (!sameHost(normalized(from), address_)) continue;
    if (icmp::CheckEchoReply(QByteArrayView(buffer_.constData(), got), expect) != icmp::ReplyVerdict::Ours)
      continue;
    lastError_.clear();
    finish(true, static_cast<int>(sentAt_.elapsed()));
    return;
  }
}

void Pinger::onTimeout() {
  if (!busy_) return;
  if (lastError_.isEmpty()) lastError_ = QStringLiteral("no answer within %1 ms").arg(timeoutMs_);
  finish(false, -1);
}

void Pinger::finish(bool answered, int rttMs) {
  timer_.stop();
  if (notifier_) notifier_->setEnabled(false);
  busy_ = false;
  // Last, since a receiver may well start the next request from here.
  emit EchoReply(answered, rttMs);
}

}  // namespace platform
