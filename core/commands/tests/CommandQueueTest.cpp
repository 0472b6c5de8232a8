// The command poller and the plain verbs, through a service stand-in, on
// both engines.

#include <gtest/gtest.h>

#include <QThread>

#include "core/commands/CommandTexts.h"
#include "core/commands/CommandThread.h"
#include "core/commands/tests/CommandTestHost.h"
#include "core/tables/CodedValues.h"
#include "core/text/Clock.h"

namespace core::commands {
namespace {

using namespace std::chrono_literals;
using platform::testing::Engine;
using platform::testing::Peer;
using platform::testing::TestStore;
using testing::CommandTestHost;
using testing::LogMessages;
using testing::Rows;
using testing::WaitFor;

class CommandQueueTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    QUILLMAR_NEED_STORE(store_);
    host_ = std::make_unique<CommandTestHost>(store_, root_.filePath("ARHIV"));
    host_->lastLogDay = "03/15/2024";
    queue_ = std::make_unique<CommandQueue>(*host_);
  }

  void Start() { ASSERT_TRUE(queue_->Start({10ms, 10ms})); }

  int Queue(const QString& command, int status = csNew) {
    return host_->tables.CommandTable().Append({{"Command", command}, {"CommandStatus", status}}).toInt();
  }
  QVariant Field(int nmbr, const char* field) {
    return host_->tables.CommandTable().Lookup("Nmbr", nmbr, field);
  }
  platform::Table& Table(const QString& name) {
    SharedTables& t = host_->tables;
    if (name == "Users") return t.UserTable();
    if (name == "Log") return t.LogTable();
    if (name == "Receive") return t.ReceiveTable();
    if (name == "Send") return t.SendTable();
    return t.ResponseTable();
  }
  int Status(int nmbr) { return Field(nmbr, "CommandStatus").toInt(); }
  bool WaitDone(int nmbr) {
    return WaitFor([&] { return Status(nmbr) == csDone; });
  }
  // Log rows with this message: their detail texts.
  QStringList Details(QStringView message) {
    QStringList out;
    for (const QVariantMap& row : Rows(host_->tables.LogTable()))
      if (row["Message"].toString() == message) out << row["Other"].toString();
    return out;
  }

  int argc_ = 1;
  char arg0_[8] = "test";
  char* argv_[1] = {arg0_};
  QCoreApplication app_{argc_, argv_};
  TestStore store_{GetParam()};
  QTemporaryDir root_;
  TestClock clock_{QDateTime(QDate(2024, 3, 15), QTime(12, 0, 0))};
  ScopedClock useClock_{clock_};
  std::unique_ptr<CommandTestHost> host_;
  std::unique_ptr<CommandQueue> queue_;
};

TEST_P(CommandQueueTest, RowsQueuedBeforeTheStartRunOneAfterAnotherOlderFirst) {
  host_->openChannels = {5};
  const int first = Queue("COMMAND: RESTART_PORT,2");
  const int second = Queue("COMMAND: RESTART_PORT,5");
  Start();
  ASSERT_TRUE(WaitDone(second));
  EXPECT_EQ(Status(first), csDone);
  // Channel 2 had no port: only checked; channel 5 closed, then checked.
  EXPECT_EQ(host_->channelCalls, QStringList({"check 2", "close 5", "check 5"}));
  EXPECT_EQ(Field(first, "Port").toInt(), 2);
  EXPECT_EQ(Field(second, "Port").toInt(), 5);
  EXPECT_EQ(Field(second, "DateEvent").toDate(), QDate(2024, 3, 15));
  EXPECT_EQ(Field(second, "TimeEvent").toTime(), QTime(12, 0, 0));
  EXPECT_EQ(Details(kCommandReceived), QStringList({"RESTART_PORT", "RESTART_PORT"}));

  // A row queued while the poller runs.
  const int third = Queue("COMMAND: RESTART_SERVICE,1");
  ASSERT_TRUE(WaitDone(third));
  EXPECT_EQ(Details(kCommandReceived).last(), "RESTART_SERVICE");
}

TEST_P(CommandQueueTest, PortNumbersOutsideTheChannelsAreRefused) {
  Start();
  for (const char* port : {"0", "256", "COM1", ""}) {
    SCOPED_TRACE(port);
    const int row = Queue(QStringLiteral("COMMAND: RESTART_PORT,") + port);
    ASSERT_TRUE(WaitDone(row));
    EXPECT_EQ(Field(row, "Port").toInt(), 0);
  }
  EXPECT_TRUE(host_->channelCalls.isEmpty());
  EXPECT_EQ(Details(kWrongPortNumber).size(), 4);
}

TEST_P(CommandQueueTest, UnknownOrMalformedRowsAreClosedAndDoNotBlock) {
  Start();
  const int rows[] = {Queue("COMMAND: REBOOT"), Queue("COMMAND: restart_service"), Queue("garbage"), Queue("")};
  const int last = Queue("COMMAND: RESTART_SERVICE");
  ASSERT_TRUE(WaitDone(last));
  for (int row : rows) EXPECT_EQ(Status(row), csDone);
  const QStringList unknown = Details(kUnknownCommand);
  ASSERT_EQ(unknown.size(), 4);
  EXPECT_EQ(unknown[0], "COMMAND: REBOOT");
  EXPECT_EQ(Details(kCommandReceived), QStringList({"RESTART_SERVICE"}));
}

TEST_P(CommandQueueTest, StopServiceClosesItsRowStopsAndTakesNoFurtherRows) {
  Start();
  const int stop = Queue("COMMAND: STOP_SERVICE,1");
  const int after = Queue("COMMAND: RESTART_SERVICE");
  ASSERT_TRUE(WaitFor([&] { return host_->stops == 1; }));
  EXPECT_EQ(Status(stop), csDone);
  EXPECT_EQ(Details(kCommandReceived), QStringList({"STOP_SERVICE"}));
  WaitFor([] { return false; }, 200ms);
  EXPECT_EQ(Status(after), csNew) << "left for the next start";
  EXPECT_EQ(host_->stops, 1);
  queue_->Terminate();
  EXPECT_TRUE(queue_->Wait(2s));
}

TEST_P(CommandQueueTest, StopServiceQueuedBeforeTheStartIsNotObeyed) {
  const int stale = Queue("COMMAND: STOP_SERVICE,1");
  Start();
  ASSERT_TRUE(WaitDone(stale));
  EXPECT_EQ(host_->stops, 0);
  EXPECT_EQ(Details(kStaleStopService), QStringList({"STOP_SERVICE"}));
  const int fresh = Queue("COMMAND: STOP_SERVICE");
  ASSERT_TRUE(WaitFor([&] { return host_->stops == 1; }));
  EXPECT_EQ(Status(fresh), csDone);
}

TEST_P(CommandQueueTest, TableLockKeepsOtherProgramsFromWritingUntilUnlock) {
  Start();
  Peer desk(store_, "Receive");
  ASSERT_EQ(desk.Ask("open"), "ok");
  Peer panel(store_, "Manage");
  ASSERT_EQ(panel.Ask("open"), "ok");

  ASSERT_TRUE(WaitDone(Queue("COMMAND: TABLE_LOCK,1")));
  for (const char* table : {"Users", "Log", "Receive", "Send", "Response"})
    EXPECT_TRUE(Table(table).IsLocked()) << table;
  EXPECT_TRUE(desk.Ask("append Phone +380501234567").startsWith("error")) << "Receive is locked";
  EXPECT_TRUE(panel.Ask("append Other remark").startsWith("ok")) << "Manage stays open for the commands";

  ASSERT_TRUE(WaitDone(Queue("COMMAND: TABLE_UNLOCK,1")));
  EXPECT_TRUE(desk.Ask("append Phone +380501234567").startsWith("ok"));
  EXPECT_FALSE(host_->tables.ReceiveTable().IsLocked());
  EXPECT_EQ(Details(kCommandReceived), QStringList({"TABLE_LOCK", "TABLE_UNLOCK"}));
}

TEST_P(CommandQueueTest, TableLockThatCannotBeTakenTakesNone) {
  Peer panel(store_, "Send");
  ASSERT_EQ(panel.Ask("open"), "ok");
  ASSERT_EQ(panel.Ask("lock"), "ok");
  Start();
  const int row = Queue("COMMAND: TABLE_LOCK");
  ASSERT_TRUE(WaitDone(row));
  EXPECT_EQ(Details(kTablesNotLocked).size(), 1);
  EXPECT_FALSE(host_->tables.UserTable().IsLocked());
  EXPECT_FALSE(host_->tables.LogTable().IsLocked());
  EXPECT_FALSE(host_->tables.ReceiveTable().IsLocked());
  ASSERT_EQ(panel.Ask("unlock"), "ok");
}

TEST_P(CommandQueueTest, NothingRunsWhileTheArchiveIsBusy) {
  host_->archiveBusy = true;
  Start();
  const int row = Queue("COMMAND: RESTART_SERVICE");
  WaitFor([] { return false; }, 200ms);
  EXPECT_EQ(Status(row), csNew);
  host_->archiveBusy = false;
  EXPECT_TRUE(WaitDone(row));
}

TEST_P(CommandQueueTest, TerminateEndsThePollerPromptly) {
  ASSERT_TRUE(queue_->Start({10ms, 10ms}));
  ASSERT_TRUE(WaitFor([&] { return queue_->Running(); }));
  queue_->Terminate();
  EXPECT_TRUE(queue_->Wait(1s));
  // A row after the end is left alone.
  const int row = Queue("COMMAND: RESTART_SERVICE");
  WaitFor([] { return false; }, 100ms);
  EXPECT_EQ(Status(row), csNew);
}

TEST_P(CommandQueueTest, DoesNotStartWithoutManage) {
  host_->tables.CommandTable().Close();
  EXPECT_FALSE(queue_->Start({10ms, 10ms}));
  EXPECT_FALSE(queue_->Running());
}

INSTANTIATE_TEST_SUITE_P(CommandQueue, CommandQueueTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         platform::testing::EngineName);

}  // namespace
}  // namespace core::commands
