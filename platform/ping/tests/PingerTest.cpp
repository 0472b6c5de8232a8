#include "tools/testing/EventLoopWait.h"
#include "platform/ping/IcmpPacket.h"
#include "platform/ping/Pinger.h"
#include "platform/ping/tests/NetNamespace.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <vector>

using namespace platform;
using namespace platform::testing;
using namespace std::chrono_literals;

namespace {

using quillmar::testing::ProcessUntil;

template <typename Pred>
bool processUntil(Pred done, std::chrono::milliseconds within) {
  return ProcessUntil(done, within);
}

void processFor(std::chrono::milliseconds span) { quillmar::testing::ProcessFor(span); }

struct EchoOutcome {
  int replies = 0;
  bool answered = false;
  int rttMs = -2;
  qint64 elapsedMs = -1;
};

// One request and its one reply; a second reply or one from inside Ping()
// shows as `replies` != 1.
EchoOutcome pingOnce(Pinger& pinger, std::chrono::milliseconds within = 10s) {
  EchoOutcome outcome;
  QElapsedTimer clock;
  auto connection = QObject::connect(&pinger, &Pinger::EchoReply, [&](bool answered, int rttMs) {
    ++outcome.replies;
    outcome.answered = answered;
    outcome.rttMs = rttMs;
    outcome.elapsedMs = clock.elapsed();
  });
  clock.start();
  EXPECT_TRUE(pinger.Ping());
  EXPECT_EQ(outcome.replies, 0) << "the reply came from inside Ping()";
  processUntil([&] { return outcome.replies > 0; }, within);
  processFor(50ms);
  QObject::disconnect(connection);
  return outcome;
}

struct LookupOutcome {
  int events = 0;
  int error = -1;
  QHostAddress address;
};

LookupOutcome lookUp(Pinger& pinger, const QString& name, std::chrono::milliseconds settle = 50ms) {
  LookupOutcome outcome;
  auto connection = QObject::connect(&pinger, &Pinger::DnsLookupDone, [&](int error, const QHostAddress& a) {
    ++outcome.events;
    outcome.error = error;
    outcome.address = a;
  });
  pinger.LookupHost(name);
  EXPECT_EQ(outcome.events, 0) << "the lookup ended inside LookupHost()";
  processUntil([&] { return outcome.events > 0; }, 20s);
  processFor(settle);
  QObject::disconnect(connection);
  return outcome;
}

bool noSocket(const Pinger& pinger) { return pinger.LastError().startsWith("no ICMP socket"); }

const char* kindName(std::optional<IcmpSocketKind> kind) { return kind ? IcmpSocketKindName(*kind) : "none"; }

// A raw ICMPv4 socket of the test's own, to watch requests go by and to
// forge replies. Only inside a namespace of the test.
class RawWire {
 public:
  explicit RawWire(const char* bindTo = nullptr) {
    fd_ = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd_ >= 0 && bindTo) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      ::inet_pton(AF_INET, bindTo, &local.sin_addr);
      if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd_);
        fd_ = -1;
      }
    }
  }
  ~RawWire() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

  bool send(const QByteArray& message, const char* to) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    ::inet_pton(AF_INET, to, &target.sin_addr);
    return ::sendto(fd_, message.constData(), message.size(), 0, reinterpret_cast<sockaddr*>(&target),
                    sizeof target) == message.size();
  }

  // The next datagram (IP header first) whose ICMP type is `type`, within `within`.
  std::optional<QByteArray> next(int type, std::chrono::milliseconds within) {
    QDeadlineTimer deadline(within);
    while (!deadline.hasExpired()) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0))) <= 0) continue;
      QByteArray data(70000, '\0');
      const ssize_t got = ::recv(fd_, data.data(), data.size(), 0);
      if (got < 20) continue;
      data.resize(got);
      const int headerLength = (static_cast<std::uint8_t>(data[0]) & 0x0f) * 4;
      if (got > headerLength && static_cast<std::uint8_t>(data[headerLength]) == type) return data;
    }
    return std::nullopt;
  }

 private:
  int fd_ = -1;
};

QByteArray forgedReply(std::uint16_t id, std::uint16_t seq, int type = icmp::kEchoReplyV4) {
  QByteArray message = icmp::EchoRequest(icmp::Family::V4, id, seq, 56);
  message[0] = static_cast<char>(type);
  message[2] = message[3] = 0;
  const std::uint16_t sum = icmp::Checksum(message);
  message[2] = static_cast<char>(sum >> 8);
  message[3] = static_cast<char>(sum & 0xff);
  return message;
}

Pinger::SocketPreference only(IcmpSocketKind kind) {
  return kind == IcmpSocketKind::Datagram ? Pinger::SocketPreference::DatagramOnly
                                          : Pinger::SocketPreference::RawOnly;
}

// Datagram sockets for root as well, inside the namespace only.
constexpr const char* kAnyGroup = "0 2147483647";

}  // namespace

// --- name lookup ------------------------------------------------------------

TEST(PingLookup, ResolvesAddressesAndLocalNames) {
  struct Case {
    const char* name;
    QHostAddress expected;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1", QHostAddress(QHostAddress::LocalHost)},
      {" 127.0.0.1 ", QHostAddress(QHostAddress::LocalHost)},
      {"localhost", QHostAddress(QHostAddress::LocalHost)},  // IPv4 preferred
      {"::1", QHostAddress(QHostAddress::LocalHostIPv6)},
      {"::ffff:127.0.0.1", QHostAddress(QHostAddress::LocalHost)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pinger pinger;
    const LookupOutcome outcome = lookUp(pinger, c.name);
    EXPECT_EQ(outcome.events, 1);
    EXPECT_EQ(outcome.error, Pinger::LookupOk);
    EXPECT_EQ(outcome.address, c.expected) << outcome.address.toString().toStdString();
    EXPECT_EQ(pinger.Address(), c.expected);
    EXPECT_EQ(pinger.Address().protocol(), c.expected.protocol());
    EXPECT_FALSE(pinger.IsLookingUp());
  }
}

// Names the resolver refuses before asking any server, so the test sends no
// query off the machine.
TEST(PingLookup, UnresolvableNameFailsAndKeepsTheAddress) {
  for (const char* name : {"nohost..invalid", "", "   "}) {
    SCOPED_TRACE(name);
    Pinger pinger;
    pinger.SetAddress(QHostAddress(QHostAddress::LocalHost));
    const LookupOutcome outcome = lookUp(pinger, name);
    EXPECT_EQ(outcome.events, 1);
    EXPECT_NE(outcome.error, Pinger::LookupOk);
    EXPECT_TRUE(outcome.address.isNull());
    EXPECT_EQ(pinger.Address(), QHostAddress(QHostAddress::LocalHost));
  }
}

TEST(PingLookup, NewerLookupReplacesTheOutstandingOne) {
  for (const char* first : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(first);
    Pinger pinger;
    int events = 0;
    QHostAddress last;
    QObject::connect(&pinger, &Pinger::DnsLookupDone, [&](int error, const QHostAddress& a) {
      ++events;
      EXPECT_EQ(error, Pinger::LookupOk);
      last = a;
    });
    pinger.LookupHost(first);
    pinger.LookupHost("::1");
    processUntil([&] { return events > 0; }, 5s);
    processFor(500ms);  // long enough for the replaced lookup to have ended
    EXPECT_EQ(events, 1);
    EXPECT_EQ(last, QHostAddress(QHostAddress::LocalHostIPv6));
    EXPECT_EQ(pinger.Address(), QHostAddress(QHostAddress::LocalHostIPv6));
  }
}

// --- echo, in the test's own network namespace --------------------------------

TEST(PingEcho, WithoutAnAddressIsNotAnsweredAndSaysWhy) {
  Pinger pinger;
  const EchoOutcome outcome = pingOnce(pinger);
  EXPECT_EQ(outcome.replies, 1);
  EXPECT_FALSE(outcome.answered);
  EXPECT_EQ(outcome.rttMs, -1);
  EXPECT_FALSE(pinger.LastError().isEmpty());
  EXPECT_FALSE(pinger.IsBusy());
}

TEST(PingEcho, LoopbackAnswers) {
  Pinger pinger;
  pinger.SetAddress(QHostAddress(QHostAddress::LocalHost));
  const EchoOutcome outcome = pingOnce(pinger);
  if (!outcome.answered && noSocket(pinger)) GTEST_SKIP() << pinger.LastError().toStdString();
  EXPECT_EQ(outcome.replies, 1);
  EXPECT_TRUE(outcome.answered) << pinger.LastError().toStdString();
  EXPECT_GE(outcome.rttMs, 0);
  EXPECT_LE(outcome.rttMs, pinger.TimeoutMs());
  EXPECT_TRUE(pinger.LastError().isEmpty());
  EXPECT_TRUE(pinger.ActiveSocketKind().has_value());
}

// Holds whatever socket the system offers, or none: the request is
// outstanding until its reply is delivered either way.
TEST(PingEcho, SecondRequestWhileOneIsOutstandingIsRefused) {
  Pinger pinger;
  pinger.SetAddress(QHostAddress(QHostAddress::LocalHost));
  int replies = 0;
  QObject::connect(&pinger, &Pinger::EchoReply, [&] { ++replies; });
  ASSERT_TRUE(pinger.Ping());
  const std::uint16_t sequence = pinger.Sequence();
  EXPECT_TRUE(pinger.IsBusy());
  EXPECT_FALSE(pinger.Ping());
  EXPECT_EQ(pinger.Sequence(), sequence);
  processUntil([&] { return replies > 0; }, 10s);
  processFor(100ms);
  EXPECT_EQ(replies, 1);
  EXPECT_FALSE(pinger.IsBusy());
  EXPECT_TRUE(pinger.Ping());
  EXPECT_EQ(pinger.Sequence(), static_cast<std::uint16_t>(sequence + 1));
  processUntil([&] { return replies > 1; }, 10s);
}

TEST(PingEcho, DestroyedWithRequestAndLookupOutstanding) {
  for (int round = 0; round < 3; ++round) {
    auto pinger = std::make_unique<Pinger>();
    pinger->SetAddress(QHostAddress(QHostAddress::LocalHost));
    int events = 0;
    QObject::connect(pinger.get(), &Pinger::EchoReply, [&] { ++events; });
    QObject::connect(pinger.get(), &Pinger::DnsLookupDone, [&] { ++events; });
    pinger->Ping();
    pinger->LookupHost(round == 0 ? "localhost" : "127.0.0.1");
    pinger.reset();
    processFor(200ms);
    EXPECT_EQ(events, 0);
  }
}

TEST(PingNamespace, LoopbackAnswersBackToBackOnEitherSocketKind) {
  struct Case {
    IcmpSocketKind kind;
    QHostAddress target;
  };
  const std::vector<Case> cases = {
      {IcmpSocketKind::Datagram, QHostAddress("127.0.0.1")},
      {IcmpSocketKind::Raw, QHostAddress("127.0.0.1")},
      {IcmpSocketKind::Datagram, QHostAddress("::1")},
      {IcmpSocketKind::Raw, QHostAddress("::1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(IcmpSocketKindName(c.kind)) + " " + c.target.toString().toStdString());
    NamespaceSetup setup;
    setup.pingGroupRange = kAnyGroup;
    const std::string skipped = RunInNetNamespace(setup, [&] {
      Pinger pinger;
      pinger.SetSocketPreference(only(c.kind));
      pinger.SetAddress(c.target);
      // Each next request starts from inside the reply to the one before.
      std::vector<std::pair<bool, std::uint16_t>> replies;
      QObject::connect(&pinger, &Pinger::EchoReply, [&](bool answered, int) {
        replies.emplace_back(answered, pinger.Sequence());
        if (replies.size() < 4) {
          EXPECT_TRUE(pinger.Ping());
        }
      });
      ASSERT_TRUE(pinger.Ping());
      const std::uint16_t first = pinger.Sequence();
      processUntil([&] { return replies.size() >= 4; }, 10s);
      processFor(50ms);
      ASSERT_EQ(replies.size(), 4u) << pinger.LastError().toStdString();
      for (std::size_t i = 0; i < replies.size(); ++i) {
        EXPECT_TRUE(replies[i].first) << i << ": " << pinger.LastError().toStdString();
        EXPECT_EQ(replies[i].second, static_cast<std::uint16_t>(first + i));
      }
      EXPECT_EQ(pinger.ActiveSocketKind(), c.kind) << kindName(pinger.ActiveSocketKind());
    });
    if (!skipped.empty()) GTEST_SKIP() << skipped;
  }
}

TEST(PingNamespace, SilentHostIsNotAnsweredAfterTheTimeout) {
  struct Case {
    IcmpSocketKind kind;
    const char* target;
  };
  const std::vector<Case> cases = {
      {IcmpSocketKind::Datagram, "127.0.0.1"},
      {IcmpSocketKind::Raw, "127.0.0.1"},
      {IcmpSocketKind::Datagram, "::1"},
      {IcmpSocketKind::Raw, "::1"},
  };
  constexpr int timeoutMs = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(IcmpSocketKindName(c.kind)) + " " + c.target);
    NamespaceSetup setup;
    setup.pingGroupRange = kAnyGroup;
    setup.ignoreEchoV4 = true;
    setup.ignoreEchoV6 = QFile::exists("/proc/sys/net/ipv6/icmp/echo_ignore_all");
    if (QHostAddress(c.target).protocol() == QAbstractSocket::IPv6Protocol && !setup.ignoreEchoV6) continue;
    const std::string skipped = RunInNetNamespace(setup, [&] {
      Pinger pinger;
      pinger.SetSocketPreference(only(c.kind));
      pinger.SetTimeoutMs(timeoutMs);
      pinger.SetAddress(QHostAddress(c.target));
      const EchoOutcome outcome = pingOnce(pinger, 5s);
      EXPECT_EQ(outcome.replies, 1);
      EXPECT_FALSE(outcome.answered);
      EXPECT_EQ(outcome.rttMs, -1);
      EXPECT_GE(outcome.elapsedMs, timeoutMs - 5);
      EXPECT_LT(outcome.elapsedMs, timeoutMs + 1500);
      EXPECT_EQ(pinger.ActiveSocketKind(), c.kind) << pinger.LastError().toStdString();
      EXPECT_FALSE(pinger.LastError().isEmpty());
    });
    if (!skipped.empty()) GTEST_SKIP() << skipped;
  }
}

TEST(PingNamespace, RequestOnTheWireCarriesSizeTtlAndIdentifier) {
  struct Case {
    IcmpSocketKind kind;
    int size;
    int ttl;
  };
  const std::vector<Case> cases = {
      {IcmpSocketKind::Datagram, 56, 64}, {IcmpSocketKind::Raw, 56, 64},
      {IcmpSocketKind::Datagram, 0, 1},   {IcmpSocketKind::Raw, 0, 1},
      {IcmpSocketKind::Datagram, 57, 255}, {IcmpSocketKind::Raw, 1500, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(IcmpSocketKindName(c.kind)) + " size " + std::to_string(c.size) + " ttl " +
                 std::to_string(c.ttl));
    NamespaceSetup setup;
    setup.pingGroupRange = kAnyGroup;
    setup.ignoreEchoV4 = true;  // only the request on the wire
    const std::string skipped = RunInNetNamespace(setup, [&] {
      RawWire wire;
      ASSERT_TRUE(wire.ok());
      Pinger pinger;
      pinger.SetSocketPreference(only(c.kind));
      pinger.SetSize(c.size);
      pinger.SetTtl(c.ttl);
      pinger.SetTimeoutMs(200);
      pinger.SetAddress(QHostAddress("127.0.0.1"));
      ASSERT_TRUE(pinger.Ping());
      ASSERT_EQ(pinger.ActiveSocketKind(), c.kind) << pinger.LastError().toStdString();
      const std::optional<QByteArray> seen = wire.next(icmp::kEchoRequestV4, 2s);
      ASSERT_TRUE(seen.has_value());
      const QByteArray& packet = *seen;
      const int headerLength = (static_cast<std::uint8_t>(packet[0]) & 0x0f) * 4;
      const QByteArray message = packet.mid(headerLength);
      EXPECT_EQ(static_cast<std::uint8_t>(packet[8]), c.ttl);
      ASSERT_EQ(message.size(), icmp::kHeaderSize + c.size);
      EXPECT_EQ(icmp::Checksum(message), 0);
      EXPECT_EQ(message[1], 0);
      const auto word = [&](int at) {
        return static_cast<std::uint16_t>((static_cast<std::uint8_t>(message[at]) << 8) |
                                          static_cast<std::uint8_t>(message[at + 1]));
      };
      EXPECT_EQ(word(4), pinger.Identifier());
      EXPECT_EQ(word(6), pinger.Sequence());
      EXPECT_EQ(message.mid(icmp::kHeaderSize), icmp::EchoPayload(c.size));
      processUntil([&] { return !pinger.IsBusy(); }, 3s);
    });
    if (!skipped.empty()) GTEST_SKIP() << skipped;
  }
}

// The target stays silent; the test forges the replies instead.
TEST(PingNamespace, ForeignAndStaleRepliesAreIgnored) {
  for (IcmpSocketKind kind : {IcmpSocketKind::Datagram, IcmpSocketKind::Raw}) {
    SCOPED_TRACE(IcmpSocketKindName(kind));
    NamespaceSetup setup;
    setup.pingGroupRange = kAnyGroup;
    setup.ignoreEchoV4 = true;
    const std::string skipped = RunInNetNamespace(setup, [&] {
      RawWire fromTarget("127.0.0.2");
      RawWire fromElsewhere("127.0.0.3");
      ASSERT_TRUE(fromTarget.ok() && fromElsewhere.ok());
      Pinger pinger;
      pinger.SetSocketPreference(only(kind));
      pinger.SetTimeoutMs(400);
      pinger.SetAddress(QHostAddress("127.0.0.2"));

      // A first request, so that there is an earlier sequence to be stale with.
      EchoOutcome outcome = pingOnce(pinger, 3s);
      ASSERT_EQ(pinger.ActiveSocketKind(), kind) << pinger.LastError().toStdString();
      ASSERT_FALSE(outcome.answered);

      int replies = 0;
      bool answered = false;
      QObject::connect(&pinger, &Pinger::EchoReply, [&](bool a, int) {
        ++replies;
        answered = a;
      });
      ASSERT_TRUE(pinger.Ping());
      const std::uint16_t id = pinger.Identifier();
      const std::uint16_t seq = pinger.Sequence();
      ASSERT_TRUE(fromTarget.send(forgedReply(id, seq - 1), "127.0.0.1"));
      ASSERT_TRUE(fromTarget.send(forgedReply(id, seq + 1), "127.0.0.1"));
      ASSERT_TRUE(fromTarget.send(forgedReply(id + 1, seq), "127.0.0.1"));
      ASSERT_TRUE(fromElsewhere.send(forgedReply(id, seq), "127.0.0.1"));
      processUntil([&] { return replies > 0; }, 3s);
      EXPECT_EQ(replies, 1);
      EXPECT_FALSE(answered) << "a forged or stale reply was taken for the answer";

      // The same way in, the right reply is taken: the forging does reach the Pinger.
      replies = 0;
      ASSERT_TRUE(pinger.Ping());
      ASSERT_TRUE(fromTarget.send(forgedReply(pinger.Identifier(), pinger.Sequence() - 1), "127.0.0.1"));
      ASSERT_TRUE(fromTarget.send(forgedReply(pinger.Identifier(), pinger.Sequence()), "127.0.0.1"));
      processUntil([&] { return replies > 0; }, 3s);
      EXPECT_EQ(replies, 1);
      EXPECT_TRUE(answered);
    });
    if (!skipped.empty()) GTEST_SKIP() << skipped;
  }
}

TEST(PingNamespace, SocketKindFollowsWhatTheSystemAllows) {
  using Pref = Pinger::SocketPreference;
  struct Case {
    const char* what;
    bool groupAllowed;
    bool netRaw;
    Pref preference;
    std::optional<IcmpSocketKind> expected;
  };
  const std::vector<Case> cases = {
      {"both allowed: datagram first", true, true, Pref::Auto, IcmpSocketKind::Datagram},
      {"group not allowed: raw", false, true, Pref::Auto, IcmpSocketKind::Raw},
      {"no CAP_NET_RAW: datagram", true, false, Pref::Auto, IcmpSocketKind::Datagram},
      {"neither", false, false, Pref::Auto, std::nullopt},
      {"raw only, no CAP_NET_RAW", true, false, Pref::RawOnly, std::nullopt},
      {"datagram only, group not allowed", false, true, Pref::DatagramOnly, std::nullopt},
      {"raw only", true, true, Pref::RawOnly, IcmpSocketKind::Raw},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NamespaceSetup setup;
    setup.pingGroupRange = c.groupAllowed ? kAnyGroup : "1 0";
    setup.dropNetRaw = !c.netRaw;
    const std::string skipped = RunInNetNamespace(setup, [&] {
      Pinger pinger;
      pinger.SetSocketPreference(c.preference);
      pinger.SetAddress(QHostAddress("127.0.0.1"));
      const EchoOutcome outcome = pingOnce(pinger, 5s);
      EXPECT_EQ(outcome.replies, 1);
      EXPECT_EQ(pinger.ActiveSocketKind(), c.expected) << kindName(pinger.ActiveSocketKind());
      EXPECT_EQ(outcome.answered, c.expected.has_value()) << pinger.LastError().toStdString();
      if (!c.expected) {
        EXPECT_TRUE(noSocket(pinger)) << pinger.LastError().toStdString();
        EXPECT_LT(outcome.elapsedMs, 1000) << "a missing socket should not wait for the time-out";
      }
    });
    if (!skipped.empty()) GTEST_SKIP() << skipped;
  }
}
