// The processing thread on the local tables, SQLite files and PostgreSQL:
// what it hands on, and the rows it writes.
#include <gtest/gtest.h>

#include "core/tables/Schema.h"
#include "core/tables/SharedTables.h"
#include "desk/processing/data/ProcessTexts.h"
#include "desk/processing/data/tests/ProcessFixture.h"
#include "platform/tables/Table.h"
#include "platform/tables/tests/TestStore.h"

namespace desk::testing {
namespace {

using platform::testing::Engine;
using platform::testing::TestStore;

const QString kA = QStringLiteral("+380501111111");  // no password: in the filter
const QString kB = QStringLiteral("+380502222222");  // a 5-character password: left out
const QString kC = QStringLiteral("+380503333333");  // not an abonent

class LocalProcessing : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    QUILLMAR_NEED_STORE(store);
    tables = LocalTables(host, store, GetParam() == Engine::Postgres);
    tables->UserTable().Append({{"Phone", kA}, {"IMSI", "1"}, {"Manage", true}});
    tables->UserTable().Append({{"Phone", kB}, {"IMSI", "2"}, {"UserPassword", "abcde"}, {"Manage", true}});
  }
  void TearDown() override {
    if (processing) {
      EXPECT_TRUE(processing->Stop(std::chrono::milliseconds(5000)));
    }
    processing.reset();
    if (tables) tables->CloseTables();
  }

  void Start() {
    ProcessingOptions options;
    options.dispatch = &dispatch;
    options.waitDivisor = 100;
    processing = std::make_unique<TProcessData>(host, options);
    // Connected and subscribed: a cycle after the connection.
    ASSERT_TRUE(RunUntil([&] { return host.connected && processing->Cycles() >= 2; }));
  }
  // One more whole cycle has run.
  void OneCycle() {
    const int now = processing->Cycles();
    ASSERT_TRUE(RunUntil([&] { return processing->Cycles() >= now + 2; }));
    QCoreApplication::processEvents();
  }
  void Receive(const QString& phone, const QString& message) {
    tables->ReceiveTable().Append({{"Phone", phone}, {"Message", message}, {"ClassMessage", 3}});
  }
  void Log(const QString& phone, const QString& message) {
    tables->LogTable().Append({{"Phone", phone}, {"Message", message}, {"TypeMessage", 0}});
  }

  TestStore store{GetParam()};
  HostStub host;
  RecordingDispatch dispatch;
  std::unique_ptr<core::SharedTables> tables;
  std::unique_ptr<TProcessData> processing;
};

TEST_P(LocalProcessing, NewRowsOfTheSubscribedPhonesComeInOrderOnceAcrossAReconnectAndAClearing) {
  Receive(kA, "before");  // present at the subscription: never shown
  Start();
  Receive(kA, "r1");
  Receive(kB, "not subscribed");
  Receive("BROADCAST", "r2");
  Receive(kC, "not an abonent");
  Log(kA, "l1");
  Receive(kA, "r3");
  ASSERT_TRUE(RunUntil([&] { return dispatch.seen.size() >= 4; }));
  OneCycle();
  EXPECT_EQ(dispatch.seen, QStringList({"Log:" + kA + ":l1", "Receive:" + kA + ":r1", "Receive:BROADCAST:r2",
                                        "Receive:" + kA + ":r3"}));

  // Rows that come while the desk is away are shown when it is back.
  dispatch.seen.clear();
  host.setting.Server_Auto_Connect = false;
  processing->CloseDataSets();
  ASSERT_TRUE(RunUntil([&] { return !host.connected; }));
  OneCycle();
  Receive(kA, "away1");
  Receive(kA, "away2");
  OneCycle();
  EXPECT_TRUE(dispatch.seen.isEmpty());
  host.connectRequested = true;
  ASSERT_TRUE(RunUntil([&] { return dispatch.seen.size() >= 2; }));
  OneCycle();
  EXPECT_EQ(dispatch.seen, QStringList({"Receive:" + kA + ":away1", "Receive:" + kA + ":away2"}));
  EXPECT_TRUE(host.statuses.contains(texts::kLocalClosed.toString()));

  // The daily clearing empties the tables and starts their numbering again:
  // the first rows after it are new, even under numbers already seen.
  dispatch.seen.clear();
  tables->CloseTables();
  ASSERT_TRUE(tables->EmptyTables());
  tables->OpenTables(store.Dir());
  Receive(kA, "after1");
  Receive(kA, "after2");
  Receive(kA, "after3");
  Receive(kA, "after4");
  Receive(kA, "after5");
  Receive(kA, "after6");
  ASSERT_TRUE(RunUntil([&] { return dispatch.seen.size() >= 6; }));
  OneCycle();
  QStringList expected;
  for (int i = 1; i <= 6; ++i) expected << QStringLiteral("Receive:%1:after%2").arg(kA).arg(i);
  EXPECT_EQ(dispatch.seen, expected);
}

TEST_P(LocalProcessing, RequestsOfOneCycleAllLandInTheirOrder) {
  Start();
  processing->QueueSendRow(kA, "#1#02#00#24,1");
  processing->QueueSendRow(kB, "#1#02#00#55,0");
  processing->QueueManageRow("COMMAND: QUERY,0,1,+380501111111,196,03/07/2005,00:00:01,03/07/2005,23:59:59");
  bool changed = true;
  bool answered = false;
  processing->QueuePasswordChange(kA, QString(), "0123456789abcdef", [&](bool c) {
    changed = c;
    answered = true;
  });
  ASSERT_TRUE(RunUntil([&] { return answered; }));
  EXPECT_FALSE(changed) << "locally nothing is sent anywhere";

  platform::Table send(store.db(), core::SharedTableDef("Send"));
  send.Open();
  QStringList rows;
  for (send.First(); !send.Eof(); send.Next())
    rows << send.Value("Phone").toString() + " " + send.Value("Message").toString() + " " +
                send.Value("SendStatus").toString();
  EXPECT_EQ(rows, QStringList({kA + " #1#02#00#24,1 0", kB + " #1#02#00#55,0 0"}));
  platform::Table manage(store.db(), core::SharedTableDef("Manage"));
  manage.Open();
  ASSERT_EQ(manage.RecordCount(), 1);
  EXPECT_TRUE(manage.Value("Command").toString().startsWith("COMMAND: QUERY,0,1,"));
  EXPECT_EQ(manage.Value("CommandStatus").toInt(), 0);
}

TEST_P(LocalProcessing, StoredRowsOfOneAbonentAreReadAgainUpToTheNewRowsAndWaitForTheConnection) {
  Receive(kA, "s1");  // present at the subscription: stored
  Receive(kC, "not an abonent");
  Receive(kA, "s2");
  Receive(kB, "left out");
  Start();
  Receive(kA, "n1");
  ASSERT_TRUE(RunUntil([&] { return dispatch.seen.size() >= 1; }));
  OneCycle();
  ASSERT_EQ(dispatch.seen, QStringList{"Receive:" + kA + ":n1"});
  dispatch.seen.clear();

  EXPECT_FALSE(processing->ReshowStoredMessages(0, kA, true)) << "no class";
  EXPECT_FALSE(processing->ReshowStoredMessages(6, kA, true)) << "no class";
  EXPECT_FALSE(processing->ReshowStoredMessages(5, QString(), true)) << "no abonent";
  ASSERT_TRUE(processing->ReshowStoredMessages(5, kA, true));
  ASSERT_TRUE(RunUntil([&] { return dispatch.seen.contains("last 1"); }));
  // The rows handed on stay handed on: a row that comes now is the one new row.
  Receive(kA, "n2");
  ASSERT_TRUE(RunUntil([&] { return dispatch.seen.contains("Receive:" + kA + ":n2"); }));
  OneCycle();
  EXPECT_EQ(dispatch.seen.filter("again 1").join(' '),
            QStringList({"again 1:" + kA + ":s1", "again 1:" + kA + ":s2", "again 1:" + kA + ":n1"}).join(' '));
  EXPECT_EQ(dispatch.seen.filter("Receive:"), QStringList{"Receive:" + kA + ":n2"});
  EXPECT_EQ(dispatch.seen.first(), "begin 1");

  // An abonent the subscription leaves out has nothing to show again.
  dispatch.seen.clear();
  ASSERT_TRUE(processing->ReshowStoredMessages(1, kB, true));
  ASSERT_TRUE(RunUntil([&] { return dispatch.seen.contains("last 2"); }));
  EXPECT_EQ(dispatch.seen, QStringList({"begin 2", "last 2"}));

  // Asked while the desk is away: done once it is back; a second ask before
  // the thread took the first replaces it.
  dispatch.seen.clear();
  host.setting.Server_Auto_Connect = false;
  processing->CloseDataSets();
  ASSERT_TRUE(RunUntil([&] { return !host.connected; }));
  ASSERT_TRUE(processing->ReshowStoredMessages(1, kA, true));
  ASSERT_TRUE(processing->ReshowStoredMessages(5, kA, true));
  OneCycle();
  EXPECT_EQ(dispatch.seen, QStringList({"begin 3", "begin 4"}));
  host.connectRequested = true;
  ASSERT_TRUE(RunUntil([&] { return dispatch.seen.contains("last 4"); }));
  EXPECT_EQ(dispatch.seen.filter("again 4").size(), 4);
  EXPECT_TRUE(dispatch.seen.filter("again 3").isEmpty());

  // A stop outside a pass leaves nothing behind: the next pass runs whole.
  processing->StopInfo();
  dispatch.seen.clear();
  ASSERT_TRUE(processing->ReshowStoredMessages(5, kA, true));
  ASSERT_TRUE(RunUntil([&] { return dispatch.seen.contains("last 5"); }));
  EXPECT_EQ(dispatch.seen.filter("again 5").size(), 4);
}

TEST_P(LocalProcessing, StopEndsTheThreadWithinItsLimitWhileItWaitsForTheMainThread) {
  Start();
  // The main thread is busy here and never serves the thread's hand-over.
  QThread::msleep(200);
  EXPECT_TRUE(processing->Stop(std::chrono::milliseconds(2000)));
  processing.reset();
}

INSTANTIATE_TEST_SUITE_P(Engines, LocalProcessing, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         platform::testing::EngineName);

}  // namespace
}  // namespace desk::testing
