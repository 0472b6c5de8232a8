// Log and Receive written by the table writer thread, on both engines: the
// order of the rows, the service's own write lock, durability, lost rows,
// and the Users cache of the IMSI lookup.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "core/tables/Schema.h"
#include "core/tables/SharedTables.h"
#include "platform/tables/tests/TestStore.h"

namespace core {
namespace {

using platform::testing::Engine;
using platform::testing::Peer;
using platform::testing::TestStore;

class WriterTables : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    QUILLMAR_NEED_STORE(store_);
    // Short: a writer waiting for a lock it can never get fails the test
    // quickly instead of hanging it.
    tables_.SetBusyTimeoutMs(300);
    tables_.SetGroupCommit(
        [this](const QString& why, const QVariantMap& row, const QVariant&) { lost_.append({why, row}); });
    tables_.OpenTables(store_.Dir());
  }

  void Log(const QString& message) {
    tables_.AppendLogRow({QDate(2024, 5, 1), QTime(10, 0, 0), QString(), std::nullopt, 0, message, QString()});
  }
  void Receive(const QString& message) {
    tables_.AppendReceiveRow({QDate(2024, 5, 1), QTime(10, 0, 0), "+79010000001", "250010000000001", 1, 4, message,
                              QString()});
  }
  QStringList Messages(platform::Table& t) {
    QStringList messages;
    for (t.First(); !t.Eof(); t.Next()) messages << t.Value("Message").toString();
    return messages;
  }
  // The event loop runs until `done` holds (bounded).
  template <typename F>
  bool RunUntil(F done, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
  }

  struct Lost {
    QString why;
    QVariantMap row;
  };
  TestStore store_{GetParam()};
  SharedTables tables_{store_.Connection()};
  QList<Lost> lost_;
};

TEST_P(WriterTables, RowsKeepTheirOrderAcrossTheServicesOwnLock) {
  Peer desk(store_, "Log");
  ASSERT_EQ(desk.Ask("open"), "ok");
  for (const char* m : {"a", "b", "c"}) Log(m);
  Receive("r1");
  tables_.LockTables();
  // The rows queued before the lock were committed before it was taken.
  EXPECT_EQ(desk.Ask("count"), "ok 3");
  const std::uint64_t mark = tables_.RowMark();
  Log("d");  // into the lock's transaction: the writer would wait for this very lock
  Receive("r2");
  std::optional<bool> durable;
  tables_.WhenRowsDurable(mark, [&](bool d) { durable = d; });
  EXPECT_FALSE(RunUntil([&] { return durable.has_value(); }, 400)) << "not before the lock's commit";
  tables_.UnlockTables();
  EXPECT_TRUE(RunUntil([&] { return durable.has_value(); }));
  EXPECT_EQ(durable, std::optional<bool>(true));
  Log("e");
  Receive("r3");
  EXPECT_TRUE(tables_.CommitGroupedRows());
  EXPECT_EQ(Messages(tables_.LogTable()), QStringList({"a", "b", "c", "d", "e"}));
  EXPECT_EQ(Messages(tables_.ReceiveTable()), QStringList({"r1", "r2", "r3"}));
  EXPECT_TRUE(lost_.isEmpty()) << lost_.first().why.toStdString();
}

TEST_P(WriterTables, WorkAfterTheRowsRunsOnlyOnceAnotherProgramSeesThem) {
  Peer desk(store_, "Receive");
  ASSERT_EQ(desk.Ask("open"), "ok");
  QStringList seen;
  for (int i = 0; i < 3; ++i) {
    const std::uint64_t mark = tables_.RowMark();
    Receive(QString("m%1").arg(i));
    tables_.WhenRowsDurable(mark, [&](bool durable) { seen << desk.Ask("count") + (durable ? "" : " not durable"); });
  }
  // Without a wait the work of the last row runs after the others.
  ASSERT_TRUE(RunUntil([&] { return seen.size() == 3; }));
  EXPECT_EQ(seen.last(), "ok 3");
  for (const QString& s : seen) EXPECT_TRUE(s.startsWith("ok ")) << s.toStdString();
}

TEST_P(WriterTables, ARowAnotherProgramsLockKeepsOutIsReportedAndNotDurable) {
  Peer desk(store_, "Log");
  ASSERT_EQ(desk.Ask("open"), "ok");
  ASSERT_EQ(desk.Ask("lock"), "ok");
  const std::uint64_t mark = tables_.RowMark();
  Log("kept out");
  std::optional<bool> durable;
  tables_.WhenRowsDurable(mark, [&](bool d) { durable = d; });
  ASSERT_TRUE(RunUntil([&] { return durable.has_value(); }));
  EXPECT_EQ(durable, std::optional<bool>(false));
  ASSERT_EQ(lost_.size(), 1);
  EXPECT_EQ(lost_.first().row.value("Message").toString(), "kept out");
  EXPECT_FALSE(tables_.CommitGroupedRows()) << "a lost row since the last wait";
  ASSERT_EQ(desk.Ask("unlock"), "ok");
  Log("after");
  EXPECT_TRUE(tables_.CommitGroupedRows());
  EXPECT_EQ(Messages(tables_.LogTable()), QStringList({"after"}));
}

// Durability belongs to the rows a message wrote, whatever became of the
// rows of other messages in the same group or after it.
TEST_P(WriterTables, ALostRowStaysLostForItsMessageWhateverFollows) {
  Peer desk(store_, "Receive");
  ASSERT_EQ(desk.Ask("open"), "ok");
  ASSERT_EQ(desk.Ask("lock"), "ok");
  // Message A's Log row and message B's Receive row, likely in one group:
  // only B's is kept out by the other program's lock.
  const std::uint64_t markA = tables_.RowMark();
  Log("A");
  std::optional<bool> durableA;
  tables_.WhenRowsDurable(markA, [&](bool d) { durableA = d; });
  const std::uint64_t markB = tables_.RowMark();
  Receive("B");
  std::optional<bool> durableB;
  tables_.WhenRowsDurable(markB, [&](bool d) { durableB = d; });
  ASSERT_TRUE(RunUntil([&] { return durableA.has_value() && durableB.has_value(); }));
  EXPECT_EQ(durableA, std::optional<bool>(true)) << "A's row was stored";
  EXPECT_EQ(durableB, std::optional<bool>(false)) << "B's row was lost";
  ASSERT_EQ(desk.Ask("unlock"), "ok");
  // Later groups, stored and lost, are all taken in before B asks again:
  // B's answer is still the same.
  for (int i = 0; i < 3; ++i) {
    Log(QString("later %1").arg(i));
    bool committed = false;
    tables_.AfterQueuedRows([&] { committed = true; });
    ASSERT_TRUE(RunUntil([&] { return committed; }));
  }
  ASSERT_EQ(desk.Ask("lock"), "ok");
  Receive("C");
  bool committed = false;
  tables_.AfterQueuedRows([&] { committed = true; });
  ASSERT_TRUE(RunUntil([&] { return committed; }));
  ASSERT_EQ(desk.Ask("unlock"), "ok");
  Log("D");
  tables_.AfterQueuedRows([&] { committed = false; });
  ASSERT_TRUE(RunUntil([&] { return !committed; }));
  std::optional<bool> again, sinceD;
  tables_.WhenRowsDurable(markB, [&](bool d) { again = d; });
  tables_.WhenRowsDurable(tables_.RowMark() - 1, [&](bool d) { sinceD = d; });
  ASSERT_TRUE(RunUntil([&] { return again.has_value() && sinceD.has_value(); }));
  EXPECT_EQ(again, std::optional<bool>(false)) << "B's and C's rows were lost";
  EXPECT_EQ(sinceD, std::optional<bool>(true)) << "D's row was stored";
  EXPECT_EQ(Messages(tables_.ReceiveTable()), QStringList()) << "neither B nor C";
  ASSERT_EQ(lost_.size(), 2);
}

TEST_P(WriterTables, ClearingUnderTheLockTakesTheRowsQueuedBeforeIt) {
  // Enough that the writer is still at them when the lock is asked for.
  const int rows = GetParam() == Engine::Sqlite ? 5000 : 500;
  for (int i = 0; i < rows; ++i) {
    Log(QString("old %1").arg(i));
    Receive(QString("old %1").arg(i));
  }
  // The archive's order: lock, (copy,) clear, unlock.
  tables_.LockTables();
  tables_.DeleteAllRecords();
  tables_.UnlockTables();
  Log("new day");
  EXPECT_TRUE(tables_.CommitGroupedRows());
  EXPECT_EQ(Messages(tables_.LogTable()), QStringList({"new day"})) << "nothing of the old day in the new one";
  EXPECT_EQ(tables_.ReceiveTable().RecordCount(), 0);
}

TEST_P(WriterTables, CloseCommitsEveryQueuedRow) {
  for (int i = 0; i < 1000; ++i) Receive(QString::number(i));
  tables_.CloseTables();
  Peer desk(store_, "Receive");
  ASSERT_EQ(desk.Ask("open"), "ok");
  EXPECT_EQ(desk.Ask("count"), "ok 1000");
}

// What a note records: the key, and how many Receive rows another
// connection saw committed at that moment.
struct Noted {
  qint64 key;
  int committed;
  int index;
};

// Notes into a shared list; the first one waits for a go, so the rows
// queued meanwhile make one large group.
class RecordingNotes : public HeldMessageNotes {
 public:
  struct Shared {
    platform::Database db;
    std::mutex mutex;
    std::condition_variable go;
    bool released = false;
    std::vector<Noted> noted;
  };
  explicit RecordingNotes(Shared& shared) : shared_(shared) {}
  void Note(const std::vector<std::pair<qint64, HeldMessage>>& rows) override {
    {
      std::unique_lock lock(shared_.mutex);
      shared_.go.wait(lock, [&] { return shared_.released; });
    }
    // A connection of its own (this thread's) sees only committed rows.
    if (!reader_) {
      reader_ = std::make_unique<platform::Table>(shared_.db, SharedTableDef(kReceiveTable));
      reader_->Open();
    }
    const int committed = reader_->RecordCount();
    std::lock_guard lock(shared_.mutex);
    for (const auto& [key, held] : rows) shared_.noted.push_back({key, committed, held.index});
  }

 private:
  Shared& shared_;
  std::unique_ptr<platform::Table> reader_;
};

// A held message's key is noted before any commit that stores its row, also
// in a group larger than a table takes before committing on its own.
TEST_P(WriterTables, HeldMessagesAreNotedBeforeTheCommitOfTheirRows) {
  RecordingNotes::Shared shared;
  shared.db = tables_.ReceiveTable().database();
  tables_.SetHeldMessageNotes([&shared] { return std::make_unique<RecordingNotes>(shared); });
  const int rows = 3 * platform::Table::kGroupCommitRows;
  const auto queue = [&](int i) {
    const QString text = QString("held %1").arg(i);
    tables_.AppendReceiveRow({QDate(2024, 5, 1), QTime(10, 0, 0), "+79010000001", "250010000000001", 1, 4, text,
                              QString()},
                             HeldMessage{1, i, "+79010000001", "24050110000000", text});
    // Rows without a held message get no note.
    if (i % 3 == 0) Log(QString("log %1").arg(i));
    if (i % 5 == 0) Receive(QString("plain %1").arg(i));
  };
  queue(0);
  // The writer is at the first note now, or soon: the rest queue up behind it.
  for (int i = 1; i < rows; ++i) queue(i);
  {
    std::lock_guard lock(shared.mutex);
    shared.released = true;
  }
  shared.go.notify_all();
  ASSERT_TRUE(tables_.CommitGroupedRows());

  platform::Table& receive = tables_.ReceiveTable();
  std::map<int, qint64> keyOf;  // index -> stored key
  for (receive.First(); !receive.Eof(); receive.Next())
    if (receive.Value("Message").toString().startsWith("held "))
      keyOf[receive.Value("Message").toString().mid(5).toInt()] = receive.Value("Nmbr").toLongLong();
  std::lock_guard lock(shared.mutex);
  ASSERT_EQ(int(shared.noted.size()), rows);
  ASSERT_EQ(int(keyOf.size()), rows);
  for (const Noted& n : shared.noted) {
    SCOPED_TRACE(n.index);
    EXPECT_EQ(n.key, keyOf[n.index]) << "the key the row got";
    // The keys are handed out in order on an empty table: a row is
    // committed once as many rows are.
    EXPECT_LT(n.committed, n.key) << "noted after its row was committed";
  }
}

TEST_P(WriterTables, ImsiLookupFollowsChangesOfUsers) {
  platform::Table desk(tables_.UserTable().database(), SharedTableDef(kUsersTable));
  desk.Open();
  desk.Append({{"Phone", "+79010000001"}, {"IMSI", "250010000000001"}});
  EXPECT_EQ(tables_.GetIMSIByPhone("+79010000001"), "250010000000001");
  EXPECT_EQ(tables_.GetIMSIByPhone("+79010000002"), "");
  desk.Append({{"Phone", "+79010000002"}, {"IMSI", "250010000000002"}});
  EXPECT_EQ(tables_.GetIMSIByPhone("+79010000002"), "250010000000002") << "an abonent added counts at once";
  ASSERT_TRUE(desk.Locate("Phone", "+79010000001"));
  desk.Edit({{"IMSI", "250010000000009"}});
  // PostgreSQL leaves no change mark: a changed IMSI counts within a second.
  const QString changed = "250010000000009";
  EXPECT_TRUE(RunUntil([&] { return tables_.GetIMSIByPhone("+79010000001") == changed; }));
}

INSTANTIATE_TEST_SUITE_P(TableWriter, WriterTables, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         platform::testing::EngineName);

}  // namespace
}  // namespace core

// The writer's news reach the tables' thread through its event loop.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
