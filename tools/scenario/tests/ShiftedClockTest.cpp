// The clock a whole CoreQuillmar process runs on in the simulated world.
#include <gtest/gtest.h>

#include <QThread>

#include "core/text/Clock.h"

namespace core {
namespace {

TEST(ShiftedClock, StartsWhereToldAndRunsAtItsRate) {
  const QDateTime start(QDate(2026, 12, 26), QTime(23, 59, 58));
  const ShiftedClock clock(start, 20.0);
  const QDateTime first = clock.Now();
  EXPECT_GE(first, start);
  EXPECT_LT(first, start.addSecs(1));
  QThread::msleep(150);  // 3 s of the clock
  const QDateTime later = clock.Now();
  EXPECT_EQ(later.date(), QDate(2026, 12, 27)) << later.toString(Qt::ISODateWithMs).toStdString();
  EXPECT_GE(first.msecsTo(later), 2900);
  EXPECT_LT(first.msecsTo(later), 20 * 1000);  // a slow machine, but not a stopped clock
}

TEST(ShiftedClock, ANonPositiveRateRunsAtTheMachinesSpeed) {
  const QDateTime start(QDate(2026, 1, 1), QTime(12, 0));
  const ShiftedClock clock(start, 0.0);
  EXPECT_EQ(clock.Rate(), 1.0);
  QThread::msleep(20);
  EXPECT_LT(start.msecsTo(clock.Now()), 5000);
}

}  // namespace
}  // namespace core
