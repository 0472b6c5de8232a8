// The day check of the start, and the day rollover through the real timer.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>

#include "core/archive/ArchiveTexts.h"
#include "core/archive/tests/DailyArchiveTestSupport.h"

namespace core::testing {
namespace {

struct StartCase {
  const char* name;
  QList<int> logDaysAgo;  // a Log row for each, in this order; empty: no rows
  int arhivBase;
  const char* archive;    // the one archive expected, or nullptr
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

// Today is 03/14/2026.
const StartCase kStartCases[] = {
    {"LastRowYesterday", {1}, 1, "20260313.lzh"},
    {"LastRowYesterdayWithoutArhivBase", {1}, 0, nullptr},
    {"EmptyLog", {}, 1, nullptr},
    {"LastRowToday", {1, 0}, 1, nullptr},
    // Stopped for days: one archive, of the last day with rows.
    {"StoppedForDays", {6, 5, 4}, 1, "20260310.lzh"},
};

class DailyArchiveStart : public ::testing::TestWithParam<StartCase> {
 protected:
  void SetUp() override {
    QUILLMAR_NEED_STORE(world.store);
    world.Open();
  }
  ArchiveWorld world{Engine::Sqlite};
};

TEST_P(DailyArchiveStart, DayCheckArchivesTheLastLoggedDayWhenDue) {
  const StartCase& c = GetParam();
  const QDate today = kDay;
  for (int ago : c.logDaysAgo) {
    world.clock.Set(QDateTime(today.addDays(-ago), QTime(12, 0, 0)));
    world.writer.WriteLogMessage(0, "0", 0, QStringLiteral("row of %1 days ago").arg(ago), QString());
  }
  world.tables.ReceiveTable().Append({{"Message", "$GPS,old"}});
  world.setting.Arhiv_Base = static_cast<std::uint8_t>(c.arhivBase);
  world.clock.Set(QDateTime(today, QTime(9, 30, 0)));

  world.archive.CheckDayAtStart();

  EXPECT_EQ(world.archive.LastLogDay(), "03/14/2026");
  EXPECT_EQ(world.ArchiveFiles(), c.archive ? QStringList{c.archive} : QStringList{});
  EXPECT_EQ(world.tables.ReceiveTable().RecordCount(), c.archive ? 0 : 1);
  EXPECT_FALSE(world.host.busy);
  // The start has no timer tick: the day is today now, so the first tick
  // archives nothing.
  world.archive.SysTimeTimer();
  EXPECT_EQ(world.ArchiveFiles(), c.archive ? QStringList{c.archive} : QStringList{});
}

INSTANTIATE_TEST_SUITE_P(DailyArchive, DailyArchiveStart, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DailyArchiveStartFailure, FailedArchiveAtStartStillMovesToToday) {
  ArchiveWorld world(Engine::Sqlite);
  world.Open();
  world.clock.Set(QDateTime(kDay.addDays(-1), QTime(12, 0, 0)));
  world.writer.WriteLogMessage(0, "0", 0, "yesterday", QString());
  world.clock.Set(QDateTime(kDay, QTime(9, 0, 0)));
  world.setting.Arhiv_Dir = world.root.filePath("missing/ARHIV");  // not there: nothing can be written

  EXPECT_NO_THROW(world.archive.CheckDayAtStart());
  EXPECT_EQ(world.archive.LastLogDay(), "03/14/2026");
  EXPECT_FALSE(world.archive.LastError().isEmpty());
  EXPECT_EQ(Messages(world.tables.LogTable()), (QStringList{"yesterday", texts::kArchiveFailed.toString()}));
}

TEST(DailyArchiveTimer, SysTimeArchivesAtTheFirstTickAfterMidnight) {
  ArchiveWorld world(Engine::Sqlite);
  world.Open();
  world.Seed();
  world.archive.CheckDayAtStart();
  world.archive.StartTimer();
  EXPECT_TRUE(world.archive.TimerActive());
  world.clock.Set(QDateTime(kNextDay, QTime(0, 0, 0)));

  QElapsedTimer waited;
  waited.start();
  while (!QFileInfo::exists(world.ArchiveOf(kDay)) && waited.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  ASSERT_TRUE(QFileInfo::exists(world.ArchiveOf(kDay)));
  EXPECT_EQ(world.archive.LastLogDay(), "03/15/2026");
  EXPECT_TRUE(world.archive.TimerActive()) << "SysTime runs on after the archive";
  EXPECT_EQ(Messages(world.tables.LogTable()), QStringList{texts::kArchiveCreated.toString()});

  world.archive.StopTimer();
  EXPECT_FALSE(world.archive.TimerActive());
}

}  // namespace
}  // namespace core::testing
