// Two programs on one table: the write lock and what the other one sees.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/tables/Table.h"
#include "platform/tables/TableChangeWaiter.h"
#include "platform/tables/tests/TestStore.h"
#include "platform/tables/tests/TestTables.h"

namespace platform {
namespace {

using testing::Engine;
using testing::ItemsDef;
using testing::Peer;
using testing::TestStore;

class TablesProcess : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override { QUILLMAR_NEED_STORE(store_); }
  TestStore store_{GetParam()};
};

TEST_P(TablesProcess, WriteLockLetsOthersReadButNotWrite) {
  Table t(store_.db(), ItemsDef());
  t.Create();
  t.Open();
  t.Append({{"Code", "first"}});

  Peer other(store_, "Items");
  ASSERT_EQ(other.Ask("open"), "ok");
  ASSERT_EQ(other.Ask("append Code second"), "ok 2");
  EXPECT_EQ(t.RecordCount(), 2) << "a row of another program is seen at once";

  t.Lock();
  t.Append({{"Code", "mine"}});  // the holder writes inside its lock
  EXPECT_EQ(other.Ask("count"), "ok 2") << "others read the rows committed before the lock";
  QElapsedTimer waited;
  waited.start();
  const QString refused = other.Ask("append Code third");
  EXPECT_TRUE(refused.startsWith("error")) << refused.toStdString();
  EXPECT_GE(waited.elapsed(), store_.BusyTimeoutMs() / 2) << "the writer waits for the lock first";
  EXPECT_TRUE(other.Ask("empty").startsWith("error"));

  t.Flush();  // the holder's row becomes visible, the lock stays
  EXPECT_TRUE(t.IsLocked());
  EXPECT_EQ(other.Ask("count"), "ok 3");
  EXPECT_TRUE(other.Ask("append Code third").startsWith("error"));
  EXPECT_EQ(other.Ask("value Id 3 Code"), "ok mine");

  t.Unlock();
  EXPECT_EQ(other.Ask("append Code third"), "ok 4");
  EXPECT_EQ(t.RecordCount(), 4);
}

TEST_P(TablesProcess, LockWaitsForAnotherHolderAndFails) {
  Table t(store_.db(), ItemsDef());
  t.Create();
  t.Open();
  Peer other(store_, "Items");
  ASSERT_EQ(other.Ask("open"), "ok");
  ASSERT_EQ(other.Ask("lock"), "ok");
  EXPECT_THROW(t.Lock(), TableError);
  EXPECT_FALSE(t.IsLocked());
  EXPECT_THROW(t.Append({{"Code", "x"}}), TableError);
  EXPECT_THROW(t.Empty(), TableError);
  EXPECT_EQ(t.RecordCount(), 0) << "reading goes on";
  ASSERT_EQ(other.Ask("unlock"), "ok");
  t.Lock();
  t.Append({{"Code", "x"}});
  t.Unlock();
  EXPECT_EQ(other.Ask("count"), "ok 1");
}

TEST_P(TablesProcess, ClosingReleasesTheLockAndKeepsItsRows) {
  Peer other(store_, "Items");
  {
    Table t(store_.db(), ItemsDef());
    t.Create();
    t.Open();
    ASSERT_EQ(other.Ask("open"), "ok");
    t.Lock();
    t.Append({{"Code", "kept"}});
  }  // destroyed while locked
  EXPECT_EQ(other.Ask("append Code next"), "ok 2");
  EXPECT_EQ(other.Ask("value Id 1 Code"), "ok kept");
}

INSTANTIATE_TEST_SUITE_P(Tables, TablesProcess, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         testing::EngineName);

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// The pollers' cheap look: reading changes nothing, a write of another
// program (or of this one) changes the mark; PostgreSQL offers none.
TEST(TablesChangeStamp, WritesChangeItReadsDoNot) {
  testing::TestStore store(testing::Engine::Sqlite);
  Table t(store.db(), testing::ItemsDef());
  t.Create();
  t.Open();
  t.Append({{"Code", "first"}});
  const QByteArray before = TableChangeStamp(store.db(), "Items");
  ASSERT_FALSE(before.isEmpty());
  EXPECT_EQ(t.RecordCount(), 1);
  t.First();
  EXPECT_EQ(TableChangeStamp(store.db(), "Items"), before) << "reading leaves the files alone";

  testing::Peer other(store, "Items");
  ASSERT_EQ(other.Ask("open"), "ok");
  ASSERT_EQ(other.Ask("append Code second"), "ok 2");
  const QByteArray afterOther = TableChangeStamp(store.db(), "Items");
  EXPECT_NE(afterOther, before);
  t.Append({{"Code", "third"}});
  EXPECT_NE(TableChangeStamp(store.db(), "Items"), afterOther);

  EXPECT_TRUE(TableChangeStamp(Database::Postgres("postgresql://u@127.0.0.1:1/db"), "Items").isEmpty());
}

// Whether another process finds a lock on `path` (any byte, any kind).
bool OthersSeeALockOn(const QByteArray& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(path.constData(), O_RDONLY);
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool locked = fd >= 0 && ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::_exit(locked ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The look keeps this program's locks on the log's index: were they dropped,
// another program opening the table would build the index anew under this
// program's mapping of it, and the next read here would die of SIGBUS.
TEST(TablesChangeStamp, LookingKeepsThisProgramsLocksOnTheTable) {
  testing::TestStore store(testing::Engine::Sqlite);
  Table t(store.db(), testing::ItemsDef());
  t.Create();
  t.Open();
  t.Append({{"Code", "first"}});
  const QByteArray index = QFile::encodeName(store.db().TableFile("Items")) + "-shm";
  ASSERT_TRUE(OthersSeeALockOn(index)) << "the connection holds the index";
  for (int look = 0; look < 3; ++look) TableChangeStamp(store.db(), "Items");
  EXPECT_TRUE(OthersSeeALockOn(index)) << "a look dropped the engine's locks";

  testing::Peer other(store, "Items");
  ASSERT_EQ(other.Ask("open"), "ok");
  ASSERT_EQ(other.Ask("append Code second"), "ok 2");
  EXPECT_EQ(t.RecordCount(), 2);
}

// A commit into a write-ahead log that started again from its beginning
// after a checkpoint keeps the log's size; made within one tick of the file
// system's clock it keeps the times too (set back here). The mark changes all
// the same, or a poller would sleep through that row.
TEST(TablesChangeStamp, ACommitThatKeepsSizesAndTimesChangesIt) {
  testing::TestStore store(testing::Engine::Sqlite);
  Table t(store.db(), testing::ItemsDef());
  t.Create();
  t.Open();
  for (int i = 0; i < 40; ++i) t.Append({{"Code", QString::number(i)}});
  t.Flush();  // checkpointed: the next commit writes the log from its start
  const QByteArray file = QFile::encodeName(store.db().TableFile("Items"));
  struct stat fileBefore {}, walBefore {};
  ASSERT_EQ(::stat(file.constData(), &fileBefore), 0);
  ASSERT_EQ(::stat((file + "-wal").constData(), &walBefore), 0);
  const QByteArray before = TableChangeStamp(store.db(), "Items");

  t.Append({{"Code", "new"}});
  struct stat walAfter {};
  ASSERT_EQ(::stat((file + "-wal").constData(), &walAfter), 0);
  ASSERT_EQ(walAfter.st_size, walBefore.st_size) << "the log was written again from its start";
  const timespec fileTimes[2] = {fileBefore.st_atim, fileBefore.st_mtim};
  const timespec walTimes[2] = {walBefore.st_atim, walBefore.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.constData(), fileTimes, 0), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, (file + "-wal").constData(), walTimes, 0), 0);

  EXPECT_NE(TableChangeStamp(store.db(), "Items"), before);
}

// A write that finds the table's write lock taken by another connection goes
// on within a few milliseconds of the lock's release, however long it waited:
// a lock held for 9 ms must not cost a waiting writer twice that.
TEST(TablesBusyWait, AWriterFollowsTheReleaseOfAShortLockClosely) {
  testing::TestStore store(testing::Engine::Sqlite);
  Table t(store.db(), testing::ItemsDef());
  t.Create();
  t.Open();
  t.Append({{"Code", "first"}});

  using Clock = std::chrono::steady_clock;
  for (const int holdMs : {3, 9, 20}) {
    SCOPED_TRACE(holdMs);
    std::atomic<bool> held{false};
    std::atomic<Clock::rep> writeStart{0}, released{0};
    std::thread holder([&] {
      {
        QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "busy_holder");
        c.setDatabaseName(store.db().TableFile("Items"));
        ASSERT_TRUE(c.open());
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec("BEGIN IMMEDIATE"));
        held = true;
        while (writeStart.load() == 0) std::this_thread::yield();
        std::this_thread::sleep_until(Clock::time_point(Clock::duration(writeStart.load())) +
                                      std::chrono::milliseconds(holdMs));
        ASSERT_TRUE(q.exec("COMMIT"));
        released = Clock::now().time_since_epoch().count();
      }
      QSqlDatabase::removeDatabase("busy_holder");
    });
    while (!held) std::this_thread::yield();
    writeStart = Clock::now().time_since_epoch().count();
    t.Append({{"Code", QString::number(holdMs)}});
    const Clock::rep done = Clock::now().time_since_epoch().count();
    holder.join();
    ASSERT_NE(released.load(), 0);
    EXPECT_GE(done, released.load()) << "the write waited for the lock";
    const double lateMs = std::chrono::duration<double, std::milli>(Clock::duration(done - released.load())).count();
    EXPECT_LT(lateMs, 4.0) << "after the release";
  }
  EXPECT_EQ(t.RecordCount(), 4);
}

// A poller sleeps until the table is written, is woken at once by Wake, and
// otherwise waits out its time-out.
TEST(TablesChangeWaiter, WakesOnAWriteOfAnotherProgramOrOnWake) {
  testing::TestStore store(testing::Engine::Sqlite);
  Table t(store.db(), testing::ItemsDef());
  t.Create();
  t.Open();
  TableChangeWaiter waiter(store.db(), "Items");
  ASSERT_TRUE(waiter.Available());

  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(waiter.Wait(std::chrono::milliseconds(150))) << "nothing written";
  EXPECT_GE(clock.elapsed(), 140);

  testing::Peer other(store, "Items");
  ASSERT_EQ(other.Ask("open"), "ok");
  ASSERT_EQ(other.Ask("append Code second"), "ok 1");
  EXPECT_TRUE(waiter.Wait(std::chrono::seconds(5))) << "the other program's commit wakes it";
  while (waiter.Wait(std::chrono::milliseconds(50))) {
  }  // drain what the open and the append left

  waiter.Wake();
  clock.restart();
  EXPECT_TRUE(waiter.Wait(std::chrono::seconds(5)));
  EXPECT_LT(clock.elapsed(), 1000) << "a wake that came before the wait is not lost";

  EXPECT_FALSE(TableChangeWaiter(Database::Postgres("postgresql://u@127.0.0.1:1/db"), "Items").Available());
}

// Only the table's own files count: the writes of a busy table beside it
// wake nobody, and the watch survives the log being removed and made anew.
TEST(TablesChangeWaiter, IgnoresOtherTablesAndFollowsANewLogFile) {
  testing::TestStore store(testing::Engine::Sqlite);
  TableDef otherDef = testing::ItemsDef();
  otherDef.name = "Others";
  Table others(store.db(), otherDef);
  others.Create();
  others.Open();
  {
    Table items(store.db(), testing::ItemsDef());
    items.Create();
  }  // the last connection gone: no log file of Items now
  TableChangeWaiter waiter(store.db(), "Items");
  ASSERT_TRUE(waiter.Available());
  while (waiter.Wait(std::chrono::milliseconds(50))) {
  }

  for (int i = 0; i < 20; ++i) others.Append({{"Count", i}});
  EXPECT_FALSE(waiter.Wait(std::chrono::milliseconds(150))) << "another table was written";

  testing::Peer other(store, "Items");
  ASSERT_EQ(other.Ask("open"), "ok");
  while (waiter.Wait(std::chrono::milliseconds(50))) {
  }  // the open made the log file
  ASSERT_EQ(other.Ask("append Code x"), "ok 1");
  EXPECT_TRUE(waiter.Wait(std::chrono::seconds(5))) << "a write into the new log file";
}

}  // namespace
}  // namespace platform
