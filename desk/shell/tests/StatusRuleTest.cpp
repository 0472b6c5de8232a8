// The status bar's 5 s rule and the desk's manual time base.
#include <gtest/gtest.h>

#include <QStringList>

#include "desk/shell/StatusMessageRule.h"
#include "desk/shell/TimeBase.h"

namespace {

struct Fixture {
  desk::ManualTimeBase time;
  bool held = false;
  QStringList shown;
  desk::StatusMessageRule rule{time, [this] { return held; }, [this](const QString& t) { shown << t; }};
};

TEST(StatusMessageRule, ATextStaysFiveSecondsAfterTheNewestOne) {
  Fixture f;
  f.rule.Show("one");
  f.time.AdvanceMs(3000);
  f.rule.Show("two");
  f.time.AdvanceMs(4999);  // 8 s after "one", 5 s less 1 ms after "two"
  EXPECT_EQ(f.rule.Text(), "two");
  f.time.AdvanceMs(1);
  EXPECT_EQ(f.rule.Text(), "");
  EXPECT_FALSE(f.rule.ClearPending());
  EXPECT_EQ(f.shown, QStringList({"one", "two", ""}));
}

TEST(StatusMessageRule, HoldingShiftOrCtrlKeepsTheTextUntilTheTickAfterTheRelease) {
  Fixture f;
  f.rule.Show("coordinates");
  f.held = true;
  f.time.AdvanceMs(12000);  // ticks at 5 s and 10 s pass over it
  EXPECT_EQ(f.rule.Text(), "coordinates");
  f.held = false;
  f.time.AdvanceMs(2999);  // the next tick is at 15 s
  EXPECT_EQ(f.rule.Text(), "coordinates");
  f.time.AdvanceMs(1);
  EXPECT_EQ(f.rule.Text(), "");
}

TEST(ManualTimeBase, TimersFireInDueOrderAndMayStopOrDeleteEachOther) {
  desk::ManualTimeBase time;
  QStringList fired;
  auto repeating = time.MakeTimer(300, false);
  auto once = time.MakeTimer(500, true);
  auto late = time.MakeTimer(1000, true);
  repeating->onTimeout = [&] { fired << QString("r%1").arg(time.NowMs()); };
  once->onTimeout = [&] {
    fired << QString("o%1").arg(time.NowMs());
    late.reset();  // deleted from inside another's timeout
  };
  late->onTimeout = [&] { fired << "late"; };
  repeating->Start();
  once->Start();
  late->Start();
  time.AdvanceMs(1200);
  EXPECT_EQ(fired, QStringList({"r300", "o500", "r600", "r900", "r1200"}));
  EXPECT_FALSE(once->IsActive());
  EXPECT_TRUE(repeating->IsActive());
}

}  // namespace
