// What the archive does when it cannot be made, and when other programs hold
// the tables: nothing is deleted that is in no archive.

#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

#include "core/archive/ArchiveTexts.h"
#include "core/archive/tests/DailyArchiveTestSupport.h"
#include "core/tables/Schema.h"
#include "platform/archive/Archive.h"

namespace core::testing {
namespace {

class DailyArchiveFailure : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    QUILLMAR_NEED_STORE(world.store);
    world.Open();
    world.Seed();
    for (const QString& t : kSixTables) before[t] = Digest(world.ByName(t));
  }

  // Every table holds what it held, plus the Log rows named.
  void ExpectRowsKept(const QStringList& newLogRows) {
    for (const QString& t : QStringList{"Users", "Receive", "Send", "Manage", "Response"})
      EXPECT_EQ(Digest(world.ByName(t)), before[t]) << t.toStdString();
    const QStringList log = Digest(world.tables.LogTable());
    EXPECT_EQ(log.mid(0, before["Log"].size()), before["Log"]);
    EXPECT_EQ(Messages(world.tables.LogTable()).mid(before["Log"].size()), newLogRows);
  }

  // The last Log row: an error row naming the reason.
  void ExpectErrorRow(const QString& reasonPart) {
    platform::Table& log = world.tables.LogTable();
    log.Last();
    EXPECT_EQ(log.Value("TypeMessage").toInt(), 2);
    EXPECT_EQ(log.Value("Message").toString(), texts::kArchiveFailed.toString());
    EXPECT_TRUE(log.Value("Other").toString().contains(reasonPart, Qt::CaseInsensitive))
        << log.Value("Other").toString().toStdString();
    EXPECT_EQ(world.host.notices, QStringList{texts::kNoticeArchiveError.toString()});
  }

  // No lock is left behind: another program can write every table.
  void ExpectUnlocked() {
    for (const QString& t : kSixTables) {
      EXPECT_FALSE(world.ByName(t).IsLocked()) << t.toStdString();
      platform::testing::Peer peer(world.store, t);
      ASSERT_EQ(peer.Ask("open"), "ok") << t.toStdString();
      EXPECT_TRUE(peer.Ask(t == "Users" ? "append Phone +380509999999" : "append Other after").startsWith("ok"))
          << t.toStdString();
    }
  }

  ArchiveWorld world{GetParam()};
  QMap<QString, QStringList> before;
};

TEST_P(DailyArchiveFailure, UnwritableArchiveDirectoryDeletesNothingAndSaysSo) {
  // Arhiv_Dir names a file: nothing can be made in it (also as root).
  world.setting.Arhiv_Dir = world.root.filePath("ARHIV.file");
  QFile file(world.setting.Arhiv_Dir);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  world.CrossMidnight();
  world.archive.SysTimeTimer();

  EXPECT_FALSE(world.host.busy);
  EXPECT_EQ(world.archive.LastLogDay(), "03/15/2026") << "the day moves on all the same";
  ExpectRowsKept({texts::kArchiveFailed.toString()});
  ExpectErrorRow(world.setting.Arhiv_Dir);
  ExpectUnlocked();
}

TEST_P(DailyArchiveFailure, ArchiveOfTheSameDayIsKeptAndTheTablesAreNotCleared) {
  const QString path = world.ArchiveOf(kDay);
  QFile old(path);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("the archive written earlier");
  old.close();
  world.CrossMidnight();
  world.archive.SysTimeTimer();

  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), "the archive written earlier");
  ExpectRowsKept({texts::kArchiveFailed.toString()});
  ExpectErrorRow("exists");
  EXPECT_EQ(world.ArchiveFiles(), QStringList{"20260314.lzh"});
}

TEST_P(DailyArchiveFailure, WithoutArhivBaseTheDayMovesOnAndNothingIsArchived) {
  world.setting.Arhiv_Base = 0;
  world.CrossMidnight();
  world.archive.SysTimeTimer();

  EXPECT_EQ(world.archive.LastLogDay(), "03/15/2026");
  EXPECT_TRUE(world.ArchiveFiles().isEmpty());
  ExpectRowsKept({});  // and no "archive created" row: there is none
  EXPECT_TRUE(world.host.notices.isEmpty());

  world.archive.SysTimeTimer();  // the same day again: nothing
  EXPECT_TRUE(world.ArchiveFiles().isEmpty());
}

TEST_P(DailyArchiveFailure, ReceiveLockedByThePanelKeepsEverything) {
  world.setting.Clear_Base = 2;
  platform::testing::Peer panel(world.store, "Receive");
  ASSERT_EQ(panel.Ask("open"), "ok");
  ASSERT_EQ(panel.Ask("lock"), "ok");
  world.CrossMidnight();
  world.archive.SysTimeTimer();
  ASSERT_EQ(panel.Ask("unlock"), "ok");

  EXPECT_FALSE(world.host.busy);
  EXPECT_TRUE(world.ArchiveFiles().isEmpty());
  ExpectRowsKept({texts::kArchiveFailed.toString()});
  ExpectErrorRow("Receive");
  ExpectUnlocked();  // Users and Log, locked before Receive, were let go
}

TEST_P(DailyArchiveFailure, ReceiveOpenInThePanelIsEmptiedInPlace) {
  world.setting.Clear_Base = 2;
  platform::testing::Peer panel(world.store, "Receive");
  ASSERT_EQ(panel.Ask("open"), "ok");
  ASSERT_EQ(panel.Ask("count"), "ok 2");
  world.CrossMidnight();
  world.archive.SysTimeTimer();

  EXPECT_EQ(world.ArchiveFiles(), QStringList{"20260314.lzh"});
  for (const QString& t : QStringList{"Receive", "Send", "Manage", "Response"})
    EXPECT_EQ(world.ByName(t).RecordCount(), 0) << t.toStdString();
  EXPECT_EQ(Messages(world.tables.LogTable()), QStringList{texts::kArchiveCreated.toString()});
  // The panel goes on with the same, emptied table.
  EXPECT_EQ(panel.Ask("count"), "ok 0");
  EXPECT_EQ(panel.Ask("append Message $GPS,after"), "ok 1");
  EXPECT_EQ(world.tables.ReceiveTable().RecordCount(), 1);
}

TEST_P(DailyArchiveFailure, EmptyingThatFailsDeletesTheRowsAndWarns) {
  world.setting.Clear_Base = 2;
  // As when the engine could empty Log but not Receive.
  world.host.emptyTables = [&] {
    world.tables.LogTable().Empty();
    return false;
  };
  world.CrossMidnight();
  world.archive.SysTimeTimer();

  ASSERT_EQ(world.ArchiveFiles(), QStringList{"20260314.lzh"});
  const QString dir = world.Expand(world.ArchiveOf(kDay));
  EXPECT_EQ(world.ArchivedDigest(dir, "Receive"), before["Receive"]);
  for (const QString& t : QStringList{"Receive", "Send", "Manage", "Response"})
    EXPECT_EQ(world.ByName(t).RecordCount(), 0) << t.toStdString();
  EXPECT_EQ(Messages(world.tables.LogTable()),
            (QStringList{texts::kOnlyTablesCleared.toString(), texts::kArchiveCreated.toString()}));
  platform::Table& log = world.tables.LogTable();
  log.First();
  EXPECT_EQ(log.Value("TypeMessage").toInt(), 1);
  EXPECT_EQ(log.Value("Other").toString(), texts::kOnlyTablesClearedDetail.toString());
  EXPECT_EQ(world.tables.ReceiveTable().Append({{"Message", "x"}}).toInt(), 3) << "rows deleted, not emptied";
}

TEST_P(DailyArchiveFailure, NoTablesAtAllIsOnlyAnEventLogEntry) {
  world.tables.CloseTables();
  for (const QString& t : kSixTables) world.ByName(t).Drop();
  world.CrossMidnight();
  world.archive.SysTimeTimer();

  EXPECT_TRUE(world.ArchiveFiles().isEmpty());
  EXPECT_TRUE(world.host.events.contains(
      TestHost::EventText(texts::kNoDatabaseFiles.toString(), platform::EventType::Error)))
      << world.host.events.join("\n").toStdString();
  EXPECT_TRUE(world.host.notices.isEmpty());
  EXPECT_FALSE(world.host.busy);
  EXPECT_EQ(world.archive.LastLogDay(), "03/15/2026");
}

INSTANTIATE_TEST_SUITE_P(DailyArchive, DailyArchiveFailure, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         platform::testing::EngineName);

// Another program writes while the archive holds the tables: its row waits for
// the lock and lands in the cleared tables.
class DailyArchiveConcurrentWrite : public ::testing::TestWithParam<std::tuple<Engine, int>> {
 protected:
  void SetUp() override {
    QUILLMAR_NEED_STORE(world.store);
    world.Open();
    world.Seed();
    world.setting.Clear_Base = static_cast<std::uint8_t>(std::get<1>(GetParam()));
  }
  ArchiveWorld world{std::get<0>(GetParam()), 8000};
};

TEST_P(DailyArchiveConcurrentWrite, RowWrittenDuringTheArchiveIsNotLost) {
  ThreadPeer desk(world.store, "Receive");
  ASSERT_EQ(desk.Ask("open"), "ok");
  world.host.atClearing = [&] {
    desk.AskLater("append Message $GPS,late");
    QThread::msleep(300);  // the desk's write is now waiting for the lock
  };
  world.CrossMidnight();
  world.archive.SysTimeTimer();

  EXPECT_TRUE(desk.Reply().startsWith("ok"));
  EXPECT_EQ(Messages(world.tables.ReceiveTable()), QStringList{"$GPS,late"});
  const QString dir = world.Expand(world.ArchiveOf(kDay));
  platform::Table archived(platform::Database::Sqlite(dir), SharedTableDef("Receive"));
  archived.Open();
  EXPECT_EQ(Messages(archived), (QStringList{"$GPS,1,N5026.1", "$ALARM,2"}));
}

INSTANTIATE_TEST_SUITE_P(DailyArchive, DailyArchiveConcurrentWrite,
                         ::testing::Combine(::testing::Values(Engine::Sqlite, Engine::Postgres),
                                            ::testing::Values(1, 2)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == Engine::Sqlite ? "Sqlite" : "Postgres") +
                                  "_ClearBase" + std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace core::testing
