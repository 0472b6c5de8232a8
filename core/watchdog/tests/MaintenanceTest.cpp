#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include "core/watchdog/Maintenance.h"
#include "core/watchdog/tests/WatchdogFakes.h"

namespace {

using namespace core;
using namespace core::testing;
using namespace std::chrono_literals;

struct MaintenanceFixture : ::testing::Test {
  QTemporaryDir root;
  QStringList calls;
  RecordingHost host;
  ScriptedProber* prober = nullptr;

  std::unique_ptr<Maintenance> Make(const MaintenanceIntervals& intervals = {}) {
    auto p = std::make_unique<ScriptedProber>();
    prober = p.get();
    host.calls = &calls;
    prober->calls = &calls;
    return std::make_unique<Maintenance>(host, std::move(p), intervals);
  }
};

// First tick 100 ms after the start, from then on every 300000 ms; the stop
// disables it, and a tick called by hand does not enable it again.
TEST_F(MaintenanceFixture, MaintenanceIntervalsOfTheService) {
  auto m = Make();
  EXPECT_FALSE(m->IsEnabled());
  m->Start();
  EXPECT_TRUE(m->IsEnabled());
  EXPECT_EQ(m->IntervalMs(), 100);
  m->MaintenanceTimer();
  EXPECT_TRUE(m->IsEnabled());
  EXPECT_EQ(m->IntervalMs(), 300000);
  m->Stop();
  EXPECT_FALSE(m->IsEnabled());
  m->MaintenanceTimer();
  EXPECT_FALSE(m->IsEnabled());
  EXPECT_EQ(host.flushes, 2);
}

// The timer ticks by itself: the first after `firstMs`, the next `periodMs`
// later; none after the stop.
TEST_F(MaintenanceFixture, MaintenanceTicksAtInjectedIntervals) {
  host.settings.Verify_host_name.clear();
  auto m = Make({20, 400});
  QElapsedTimer clock;
  clock.start();
  m->Start();
  ASSERT_TRUE(ProcessUntil([&] { return host.flushes >= 1; }, 2s));
  const qint64 first = clock.elapsed();
  EXPECT_LT(first, 380) << "the first tick waited for the period";
  ASSERT_TRUE(ProcessUntil([&] { return host.flushes >= 2; }, 3s));
  const qint64 second = clock.elapsed();
  EXPECT_GE(second - first, 360);
  m->Stop();
  ProcessUntil([] { return false; }, 500ms);
  EXPECT_EQ(host.flushes, 2);
}

// Every tick flushes, after it has started the check; with the watchdog off
// or without a host the flush is all a tick does.
TEST_F(MaintenanceFixture, MaintenanceChecksThenFlushes) {
  auto m = Make();
  prober->hold = true;
  m->MaintenanceTimer();
  EXPECT_EQ(calls, (QStringList{"log", "lookup", "flush"}));
  m->MaintenanceTimer();  // the lookup has not come back: only the flush
  EXPECT_EQ(calls, (QStringList{"log", "lookup", "flush", "flush"}));

  prober->hold = false;
  prober->Release();
  ASSERT_TRUE(ProcessUntil([&] { return !m->Watchdog().IsChecking(); }, 2s));
  host.settings.Verify_host_name.clear();
  calls.clear();
  host.rows.clear();
  for (int i = 0; i < 3; ++i) m->MaintenanceTimer();
  EXPECT_EQ(calls, (QStringList{"flush", "flush", "flush"}));
  EXPECT_TRUE(host.rows.empty());
}

// A failed flush reaches the caller of the tick, after the ping step; from
// the timer it goes to the host and the timer goes on ticking.
TEST_F(MaintenanceFixture, MaintenanceFlushFailureReachesCallerAfterPingStep) {
  host.flushError = "Log: disk full";
  auto m = Make({10, 30});
  prober->echoes = {true};
  EXPECT_THROW(m->MaintenanceTimer(), std::runtime_error);
  EXPECT_EQ(calls, (QStringList{"log", "lookup", "flush"}));
  // The check goes on after the failure.
  ASSERT_TRUE(ProcessUntil([&] { return !m->Watchdog().IsChecking(); }, 2s));
  EXPECT_EQ(prober->pings, 1);

  m->Start();
  ASSERT_TRUE(ProcessUntil([&] { return host.failures.size() >= 2; }, 3s));
  m->Stop();
  EXPECT_EQ(host.failures.front(), "Log: disk full");
  EXPECT_TRUE(host.notices.isEmpty());
}

}  // namespace
