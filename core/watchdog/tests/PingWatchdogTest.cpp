#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>
#include <vector>

#include "core/watchdog/PingWatchdog.h"
#include "core/watchdog/tests/WatchdogFakes.h"

namespace {

using namespace core;
using namespace core::testing;
using namespace std::chrono_literals;

// What the watched host does in one tick.
enum class Outcome {
  Answer,         // the first request is answered
  LastRepeat,     // only the third repeat (fourth request) is answered
  Silent,         // no request of the check is answered
  LookupFails,    // the name does not resolve (while no address is known)
};

struct Ticks {
  int count;
  Outcome outcome;
};

struct CountingCase {
  std::string name;
  std::vector<Ticks> ticks;
  QStringList notices;
  bool notified;
  int pingFailures;
  int dnsFailures;
};

// Keeps the test names short where the case is printed.
void PrintTo(const CountingCase& c, std::ostream* os) { *os << c.name; }

const QString kDown = QStringLiteral("HOST SILENT");
const QString kUp = QStringLiteral("NET CONNECT OK");

// Each case also runs with the prober answering from inside its calls.
class PingWatchdogCounting : public ::testing::TestWithParam<std::tuple<CountingCase, bool>> {};

TEST_P(PingWatchdogCounting, NoticesAndCounters) {
  const auto& [c, synchronous] = GetParam();
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  RecordingHost host;
  ScriptedProber prober;
  prober.synchronous = synchronous;
  PingWatchdog watchdog(host, prober);

  int expectedPings = 0, expectedNoAnswerRows = 0, expectedDnsRows = 0, expectedLookups = 0;
  bool resolved = false;
  int tick = 0;
  for (const Ticks& t : c.ticks) {
    for (int i = 0; i < t.count; ++i, ++tick) {
      if (!resolved) ++expectedLookups;
      switch (t.outcome) {
        case Outcome::Answer:
          prober.echoes = {true};
          expectedPings += 1;
          resolved = true;
          break;
        case Outcome::LastRepeat:
          prober.echoes = {false, false, false, true};
          expectedPings += 4;
          resolved = true;
          break;
        case Outcome::Silent:
          prober.echoes = {false, false, false, false};
          expectedPings += 4;
          ++expectedNoAnswerRows;
          resolved = true;
          break;
        case Outcome::LookupFails:
          ASSERT_FALSE(resolved) << "a case can fail lookups only before the address is known";
          prober.lookupErrors = {tick % 2 == 0 ? 1 : 2};  // not found, resolver failed: the same to the watchdog
          ++expectedDnsRows;
          break;
      }
      watchdog.Check();
      ASSERT_TRUE(ProcessUntil([&] { return !watchdog.IsChecking(); }, 2s)) << "tick " << tick;
      // A check takes exactly its requests: nothing left, nothing taken from the next tick.
      ASSERT_TRUE(prober.echoes.empty()) << "tick " << tick << ": " << prober.echoes.size() << " outcomes unused";
      ASSERT_TRUE(prober.lookupErrors.empty()) << "tick " << tick;
      ASSERT_EQ(watchdog.PingRetries(), 0) << "tick " << tick;
    }
  }

  EXPECT_EQ(host.notices, c.notices);
  EXPECT_EQ(watchdog.PingNotified(), c.notified);
  EXPECT_EQ(watchdog.PingFailures(), c.pingFailures);
  EXPECT_EQ(watchdog.DnsFailures(), c.dnsFailures);
  EXPECT_EQ(prober.pings, expectedPings);
  EXPECT_EQ(prober.lookups.size(), expectedLookups);

  int noAnswerRows = 0, dnsRows = 0, resolvingRows = 0, resolvedRows = 0;
  for (const LoggedRow& r : host.rows) {
    if (r == LoggedRow{tmWarning, NoAnswerRow("watched-host"), "127.0.0.1"})
      ++noAnswerRows;
    else if (r == LoggedRow{tmWarning, kNoDnsRow, CannotResolveDetail("watched-host")})
      ++dnsRows;
    else if (r == LoggedRow{tmWarning, ResolvingRow("watched-host"), QString()})
      ++resolvingRows;
    else if (r == LoggedRow{tmInformation, kResolvedRow, "127.0.0.1"})
      ++resolvedRows;
    else
      ADD_FAILURE() << "unexpected row " << r;
  }
  EXPECT_EQ(noAnswerRows, expectedNoAnswerRows);
  EXPECT_EQ(dnsRows, expectedDnsRows);
  EXPECT_EQ(resolvingRows, expectedLookups);
  EXPECT_EQ(resolvedRows, resolved ? 1 : 0);
}

const CountingCase kCountingCases[] = {
    {"AnswerEveryTick", {{5, Outcome::Answer}}, {}, false, 0, 0},
    {"Silent36", {{36, Outcome::Silent}}, {}, false, 36, 0},
    {"Silent37", {{37, Outcome::Silent}}, {kDown}, true, 0, 0},
    {"Silent73", {{73, Outcome::Silent}}, {kDown}, true, 36, 0},
    {"Silent74", {{74, Outcome::Silent}}, {kDown, kDown}, true, 0, 0},
    // The answer starts the counting again: 36 more are still no notice.
    {"Silent36ThenAnswerThenSilent36", {{36, Outcome::Silent}, {1, Outcome::Answer}, {36, Outcome::Silent}}, {}, false,
     36, 0},
    {"AnswerOnLastRepeatCountsAsAnswer",
     {{36, Outcome::Silent}, {1, Outcome::LastRepeat}, {36, Outcome::Silent}}, {}, false, 36, 0},
    {"RecoveryAfterNoticeOnce", {{37, Outcome::Silent}, {3, Outcome::Answer}}, {kDown, kUp}, false, 0, 0},
    {"RecoveryOnLastRepeat", {{37, Outcome::Silent}, {1, Outcome::LastRepeat}}, {kDown, kUp}, false, 0, 0},
    {"SilentAgainAfterRecovery", {{37, Outcome::Silent}, {1, Outcome::Answer}, {37, Outcome::Silent}},
     {kDown, kUp, kDown}, true, 0, 0},
    {"LookupFails36", {{36, Outcome::LookupFails}}, {}, false, 0, 36},
    {"LookupFails37", {{37, Outcome::LookupFails}}, {kDown}, true, 0, 0},
    {"LookupFails74", {{74, Outcome::LookupFails}}, {kDown, kDown}, true, 0, 0},
    // A successful lookup leaves FDnsFailures where it was.
    {"LookupFails20ThenResolves", {{20, Outcome::LookupFails}, {1, Outcome::Answer}}, {}, false, 0, 20},
    {"LookupNoticeThenResolves", {{37, Outcome::LookupFails}, {1, Outcome::Answer}}, {kDown, kUp}, false, 0, 0},
    // The lookup's recovery comes with the lookup, even when the echo then fails.
    {"LookupNoticeThenResolvesSilent", {{37, Outcome::LookupFails}, {1, Outcome::Silent}}, {kDown, kUp}, false, 1, 0},
    // Failed lookups and failed checks have counters of their own.
    {"LookupFails20ThenSilent36", {{20, Outcome::LookupFails}, {36, Outcome::Silent}}, {}, false, 36, 20},
    {"LookupFails20ThenSilent37", {{20, Outcome::LookupFails}, {37, Outcome::Silent}}, {kDown}, true, 0, 20},
};

INSTANTIATE_TEST_SUITE_P(Cases, PingWatchdogCounting,
                         ::testing::Combine(::testing::ValuesIn(kCountingCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::get<0>(info.param).name +
                                  (std::get<1>(info.param) ? "_AnswersInside" : "_AnswersLater");
                         });

// The rows of a healthy host: the lookup's pair at the first tick, then none.
TEST(PingWatchdog, AnsweringHostLogsOnlyTheLookupPair) {
  QTemporaryDir root;
  RecordingHost host;
  host.settings.Verify_host_name = "127.0.0.1";
  ScriptedProber prober;
  PingWatchdog watchdog(host, prober);
  for (int i = 0; i < 4; ++i) {
    prober.echoes = {true};
    watchdog.Check();
    ASSERT_TRUE(ProcessUntil([&] { return !watchdog.IsChecking(); }, 2s));
  }
  const std::vector<LoggedRow> expected{{tmWarning, ResolvingRow("127.0.0.1"), QString()},
                                        {tmInformation, kResolvedRow, "127.0.0.1"}};
  EXPECT_EQ(host.rows, expected);
  EXPECT_EQ(prober.lookups, QStringList{"127.0.0.1"});
  EXPECT_EQ(prober.pings, 4);
  EXPECT_TRUE(host.notices.isEmpty());
}

// The notice's text is the setting at the time of the notice.
TEST(PingWatchdog, NoticeCarriesTheConfiguredMessage) {
  QTemporaryDir root;
  RecordingHost host;
  ScriptedProber prober;
  prober.synchronous = true;
  PingWatchdog watchdog(host, prober);
  for (int i = 0; i < 36; ++i) watchdog.Check();
  host.settings.Bad_ping_message = "QUILLMAR NET CONNECT ABSENT";
  watchdog.Check();
  EXPECT_EQ(host.notices, QStringList{"QUILLMAR NET CONNECT ABSENT"});
}

// A tick that comes while the previous check is still running (a lookup or
// an echo that has not come back) starts nothing, writes nothing and counts
// nothing; the running check ends as usual.
TEST(PingWatchdog, TickDuringRunningCheckStartsNothing) {
  QTemporaryDir root;
  RecordingHost host;
  ScriptedProber prober;
  prober.hold = true;
  PingWatchdog watchdog(host, prober);

  watchdog.Check();
  watchdog.Check();
  EXPECT_EQ(prober.lookups.size(), 1);
  EXPECT_EQ(host.rows.size(), 1u);
  ASSERT_TRUE(prober.HasHeld());

  prober.Release();  // the lookup's answer comes, its echo is held
  ASSERT_TRUE(ProcessUntil([&] { return prober.pings == 1; }, 2s));
  EXPECT_TRUE(watchdog.IsChecking());
  watchdog.Check();
  EXPECT_EQ(prober.pings, 1);

  // The held request and its three repeats go unanswered: one failed check.
  prober.hold = false;
  prober.Release();
  ASSERT_TRUE(ProcessUntil([&] { return !watchdog.IsChecking(); }, 2s));
  EXPECT_EQ(prober.pings, 4);
  EXPECT_EQ(watchdog.PingFailures(), 1);
  EXPECT_EQ(host.rows.back(), (LoggedRow{tmWarning, NoAnswerRow("watched-host"), "127.0.0.1"}));

  // Events nobody asked for change nothing.
  const auto rows = host.rows;
  watchdog.PingHostEchoReply(false);
  watchdog.PingHostDnsLookupDone(1, QHostAddress());
  watchdog.PingHostEchoReply(true);
  EXPECT_EQ(host.rows, rows);
  EXPECT_EQ(watchdog.PingFailures(), 1);
  EXPECT_EQ(watchdog.DnsFailures(), 0);
}

// Off, or no host to check: no lookup, no request, no row.
TEST(PingWatchdog, OffOrNoHostChecksNothing) {
  const std::vector<WatchdogSettings> settings{{false, "watched-host", "HOST SILENT"},
                                               {true, QString(), "HOST SILENT"},
                                               {false, QString(), "HOST SILENT"}};
  for (const WatchdogSettings& s : settings) {
    SCOPED_TRACE(s.Verify_host_name.toStdString() + (s.Verify_host ? " on" : " off"));
    QTemporaryDir root;
    RecordingHost host;
    host.settings = s;
    ScriptedProber prober;
    prober.synchronous = true;
    PingWatchdog watchdog(host, prober);
    for (int i = 0; i < 40; ++i) watchdog.Check();
    EXPECT_FALSE(watchdog.IsChecking());
    EXPECT_TRUE(prober.lookups.isEmpty());
    EXPECT_EQ(prober.pings, 0);
    EXPECT_TRUE(host.rows.empty());
    EXPECT_TRUE(host.notices.isEmpty());
  }
}

}  // namespace
