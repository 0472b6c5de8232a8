// The archive across midnight for every Clear_Base, on both engines: what the
// archive holds, what the tables hold afterwards, and the Log rows.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "core/archive/ArchiveTexts.h"
#include "core/archive/tests/DailyArchiveTestSupport.h"
#include "platform/archive/Archive.h"

namespace core::testing {
namespace {

struct ClearCase {
  const char* name;
  int clearBase;
  bool archived;         // an archive file is written
  bool rowsKept;         // the five tables keep their rows
  int nextReceiveNmbr;   // the number the next Receive row gets
};

void PrintTo(const ClearCase& c, std::ostream* os) { *os << c.name; }

const ClearCase kClearCases[] = {
    {"Keep", 0, true, true, 3},
    {"DeleteRows", 1, true, false, 3},     // rows deleted one by one: numbering goes on
    {"EmptyTables", 2, true, false, 1},    // emptied: numbering restarts
    {"OtherValue", 3, false, true, 3},     // nothing at all
};

class DailyArchiveClearBase : public ::testing::TestWithParam<std::tuple<Engine, ClearCase>> {
 protected:
  void SetUp() override {
    QUILLMAR_NEED_STORE(world.store);
    world.Open();
    world.setting.Clear_Base = static_cast<std::uint8_t>(Case().clearBase);
  }
  const ClearCase& Case() const { return std::get<1>(GetParam()); }

  ArchiveWorld world{std::get<0>(GetParam())};
};

TEST_P(DailyArchiveClearBase, MidnightArchivesTheEndedDayAndClearsAsConfigured) {
  world.Seed();
  world.archive.CheckDayAtStart();  // the last Log row is today: nothing due
  ASSERT_TRUE(world.ArchiveFiles().isEmpty());
  ASSERT_EQ(world.archive.LastLogDay(), "03/14/2026");

  QMap<QString, QStringList> before;
  for (const QString& t : kSixTables) before[t] = Digest(world.ByName(t));
  bool busyAtClearing = false;
  world.host.atClearing = [&] { busyAtClearing = world.host.busy; };

  world.clock.Set(QDateTime(kNextDay, QTime(0, 0, 1)));
  world.archive.SysTimeTimer();

  EXPECT_FALSE(world.host.busy);
  EXPECT_EQ(world.archive.LastLogDay(), "03/15/2026");
  EXPECT_TRUE(world.host.notices.isEmpty());
  for (const QString& t : kSixTables) EXPECT_FALSE(world.ByName(t).IsLocked()) << t.toStdString();

  const QString archive = world.ArchiveOf(kDay);
  if (!Case().archived) {
    EXPECT_TRUE(world.ArchiveFiles().isEmpty());
  } else {
    ASSERT_EQ(world.ArchiveFiles(), QStringList{"20260314.lzh"});
    QStringList names;
    for (const platform::ArchiveMember& m : platform::ListArchive(archive)) names << m.name;
    EXPECT_EQ(names, (QStringList{"Log.db", "Users.db", "Receive.db", "Send.db", "Manage.db", "Response.db"}));
    const QString dir = world.Expand(archive);
    for (const QString& t : kSixTables)
      EXPECT_EQ(world.ArchivedDigest(dir, t), before[t]) << t.toStdString();
    // The query expands only the members whose names begin with "Receive".
    QTemporaryDir receiveOnly;
    EXPECT_EQ(platform::ExpandArchive(archive, receiveOnly.path(),
                                      [](const QString& n) { return n.startsWith("Receive"); }),
              QStringList{"Receive.db"});
    EXPECT_EQ(QDir(receiveOnly.path()).entryList(QDir::Files), QStringList{"Receive.db"});
  }
  if (Case().clearBase == 1 || Case().clearBase == 2) {
    EXPECT_TRUE(busyAtClearing);
  }

  EXPECT_EQ(Digest(world.tables.UserTable()), before["Users"]);
  const QString created = texts::kArchiveCreated.toString();
  if (Case().rowsKept) {
    for (const QString& t : QStringList{"Receive", "Send", "Manage", "Response"})
      EXPECT_EQ(Digest(world.ByName(t)), before[t]) << t.toStdString();
    QStringList log = Messages(world.tables.LogTable()).mid(0, 2);
    EXPECT_EQ(log, (QStringList{QString::fromUtf8("Служба запущена"), QString::fromUtf8("Запрос не имеет данных")}));
    EXPECT_EQ(Messages(world.tables.LogTable()).mid(2), Case().archived ? QStringList{created} : QStringList{});
  } else {
    for (const QString& t : QStringList{"Receive", "Send", "Manage", "Response"})
      EXPECT_EQ(world.ByName(t).RecordCount(), 0) << t.toStdString();
    EXPECT_EQ(Messages(world.tables.LogTable()), QStringList{created});
  }
  if (Case().archived) {
    platform::Table& log = world.tables.LogTable();
    log.Last();
    EXPECT_EQ(log.Value("DateEvent").toDate(), kNextDay);
    EXPECT_EQ(log.Value("TypeMessage").toInt(), 0);
  }
  EXPECT_EQ(world.tables.ReceiveTable().Append({{"Message", "$GPS,next"}}).toInt(), Case().nextReceiveNmbr);
}

INSTANTIATE_TEST_SUITE_P(DailyArchive, DailyArchiveClearBase,
                         ::testing::Combine(::testing::Values(Engine::Sqlite, Engine::Postgres),
                                            ::testing::ValuesIn(kClearCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == Engine::Sqlite ? "Sqlite" : "Postgres") +
                                  "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace core::testing
