// The service's operations on the whole set of shared tables, on both engines.

#include <gtest/gtest.h>

#include "core/tables/CodedValues.h"
#include "core/tables/SharedTables.h"
#include "core/text/Clock.h"
#include "platform/tables/tests/TestStore.h"

namespace core {
namespace {

using platform::TableError;
using platform::testing::Engine;
using platform::testing::Peer;
using platform::testing::TestStore;

const char* const kFive[] = {"Log", "Receive", "Send", "Manage", "Response"};

class SharedTablesOps : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    QUILLMAR_NEED_STORE(store_);
    tables_.SetBusyTimeoutMs(store_.BusyTimeoutMs());
    tables_.OpenTables(store_.Dir());
  }

  platform::Table& ByName(const QString& name) {
    if (name == "Log") return tables_.LogTable();
    if (name == "Users") return tables_.UserTable();
    if (name == "Receive") return tables_.ReceiveTable();
    if (name == "Send") return tables_.SendTable();
    if (name == "Manage") return tables_.CommandTable();
    return tables_.ResponseTable();
  }

  // Two rows in each of the five tables and one abonent.
  void Fill() {
    for (const char* name : kFive)
      for (int i = 0; i < 2; ++i) ByName(name).Append({{"Phone", "+79010000001"}});
    tables_.UserTable().Append({{"Phone", "+79010000001"}, {"IMSI", "250010000000001"}});
  }

  TestStore store_{GetParam()};
  SharedTables tables_{store_.Connection()};
};

TEST_P(SharedTablesOps, PhoneOfTwentyCharactersKeepsItsFirstThirteen) {
  tables_.UserTable().Append({{"Phone", "+7901234567890123456"}});
  EXPECT_EQ(tables_.UserTable().Value("Phone").toString(), "+790123456789");
  tables_.AppendLogRow({QDate(2024, 1, 1), QTime(0, 0, 0), "+7901234567890123456", std::nullopt, 0, "m", ""});
  EXPECT_EQ(tables_.LogTable().Value("Phone").toString(), "+790123456789");
}

TEST_P(SharedTablesOps, ImsiByPhoneIsEmptyForAnEmptyImsiAndAnUnknownPhone) {
  platform::Table& users = tables_.UserTable();
  users.Append({{"Phone", "+79010000001"}, {"IMSI", "250010000000001"}});
  users.Append({{"Phone", "+79010000002"}});
  users.Append({{"Phone", "+79010000003"}, {"IMSI", ""}});
  const struct {
    const char* phone;
    const char* imsi;
  } cases[] = {
      {"+79010000001", "250010000000001"},
      {"+79010000002", ""},  // no IMSI
      {"+79010000003", ""},  // empty IMSI
      {"+79010000009", ""},  // not there
      {"79010000001", ""},   // the whole value must match
      {"+7901000000", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(tables_.GetIMSIByPhone(c.phone).toStdString(), c.imsi) << c.phone;
  tables_.CloseTables();
  EXPECT_TRUE(tables_.GetIMSIByPhone("+79010000001").isEmpty()) << "Users not open";
}

TEST_P(SharedTablesOps, ImsiIsUniqueIgnoringCaseButMayBeEmptyMoreThanOnce) {
  platform::Table& users = tables_.UserTable();
  users.Append({{"Phone", "+79010000001"}});
  users.Append({{"Phone", "+79010000002"}, {"IMSI", ""}});
  users.Append({{"Phone", "+79010000003"}, {"IMSI", "25001000000000A"}});
  EXPECT_THROW(users.Append({{"Phone", "+79010000004"}, {"IMSI", "25001000000000A"}}), TableError);
  EXPECT_THROW(users.Append({{"Phone", "+79010000005"}, {"IMSI", "25001000000000a"}}), TableError);
  EXPECT_THROW(users.Append({{"Phone", "+79010000001"}}), TableError) << "the phone is the key";
  EXPECT_EQ(users.RecordCount(), 3);
}

TEST_P(SharedTablesOps, EmptyTablesEmptiesTheFiveAndRestartsTheirNumbers) {
  Fill();
  tables_.CloseTables();
  EXPECT_TRUE(tables_.EmptyTables());
  tables_.OpenTables(store_.Dir());
  for (const char* name : kFive) {
    EXPECT_EQ(ByName(name).RecordCount(), 0) << name;
    EXPECT_EQ(ByName(name).Append({}).toInt(), 1) << name;
  }
  EXPECT_EQ(tables_.UserTable().RecordCount(), 1) << "Users is never emptied";
}

TEST_P(SharedTablesOps, EmptyTablesStopsAtATableAnotherProgramHolds) {
  Fill();
  Peer desk(store_, "Receive");
  ASSERT_EQ(desk.Ask("open"), "ok");
  ASSERT_EQ(desk.Ask("lock"), "ok");
  tables_.CloseTables();
  EXPECT_FALSE(tables_.EmptyTables());
  ASSERT_EQ(desk.Ask("unlock"), "ok");

  tables_.OpenTables(store_.Dir());
  EXPECT_EQ(tables_.LogTable().RecordCount(), 0) << "Log comes first and is emptied";
  EXPECT_EQ(tables_.LogTable().Append({}).toInt(), 1);
  for (const char* name : {"Receive", "Send", "Manage", "Response"}) EXPECT_EQ(ByName(name).RecordCount(), 2) << name;
  EXPECT_EQ(tables_.UserTable().RecordCount(), 1);
  EXPECT_EQ(desk.Ask("append Phone +79010000002"), "ok 3") << "the other program goes on with its table";
}

TEST_P(SharedTablesOps, EmptyTablesIsFalseBeforeTheTablesWereEverOpened) {
  SharedTables fresh(store_.Connection());
  EXPECT_FALSE(fresh.EmptyTables());
}

TEST_P(SharedTablesOps, DeleteAllRecordsLogsFirstThenDeletesInOrder) {
  Fill();
  QStringList written;
  tables_.SetLogWriter([&](int type, const QString& phone, int port, const QString& message, const QString& detail) {
    written << QStringLiteral("%1|%2|%3|%4|%5").arg(type).arg(phone).arg(port).arg(message, detail);
    tables_.AppendLogRow({QDate(2024, 1, 1), QTime(1, 2, 3), QString(), std::nullopt, type, message, detail});
  });
  // Send held by another program: Log and Receive are done, then the error.
  Peer panel(store_, "Send");
  ASSERT_EQ(panel.Ask("open"), "ok");
  ASSERT_EQ(panel.Ask("lock"), "ok");
  EXPECT_THROW(tables_.DeleteAllRecords(), TableError);
  EXPECT_EQ(written, QStringList{QString::fromUtf8("0|0|0|Производится очистка таблиц...|")});
  EXPECT_EQ(tables_.LogTable().RecordCount(), 0) << "its own row goes with the others";
  EXPECT_EQ(tables_.ReceiveTable().RecordCount(), 0);
  for (const char* name : {"Send", "Manage", "Response"}) EXPECT_EQ(ByName(name).RecordCount(), 2) << name;
  ASSERT_EQ(panel.Ask("unlock"), "ok");

  tables_.DeleteAllRecords();
  for (const char* name : kFive) EXPECT_EQ(ByName(name).RecordCount(), 0) << name;
  EXPECT_EQ(tables_.UserTable().RecordCount(), 1);
  EXPECT_EQ(tables_.ReceiveTable().Append({}).toInt(), 3) << "deleting rows does not restart the numbers";
}

TEST_P(SharedTablesOps, DeleteAllRecordsWithoutAWriterWritesItsOwnLogRow) {
  Fill();  // Log rows 1 and 2
  const TestClock clock(QDateTime(QDate(2024, 3, 1), QTime(23, 59, 59)));
  const ScopedClock scoped(clock);
  tables_.DeleteAllRecords();
  EXPECT_EQ(tables_.LogTable().RecordCount(), 0);
  EXPECT_EQ(tables_.LogTable().Append({}).toInt(), 4) << "row 3 was the notice, deleted with the rest";
}

TEST_P(SharedTablesOps, LockTablesKeepsOthersFromWritingUntilUnlocked) {
  Peer other(store_, "Response");
  ASSERT_EQ(other.Ask("open"), "ok");
  tables_.LockTables();
  tables_.ResponseTable().Append({{"Request", "Q1"}});
  EXPECT_TRUE(other.Ask("append Request Q2").startsWith("error"));
  tables_.FlushTables();
  EXPECT_EQ(other.Ask("count"), "ok 1") << "flushed rows are visible to others";
  EXPECT_TRUE(other.Ask("append Request Q2").startsWith("error")) << "and the lock holds";
  tables_.UnlockTables();
  EXPECT_EQ(other.Ask("append Request Q2"), "ok 2");
}

TEST_P(SharedTablesOps, LockTablesThatFailsReleasesWhatItTook) {
  Peer other(store_, "Send");
  ASSERT_EQ(other.Ask("open"), "ok");
  ASSERT_EQ(other.Ask("lock"), "ok");
  EXPECT_THROW(tables_.LockTables(), TableError);
  for (const char* name : {"Users", "Log", "Receive", "Send", "Manage", "Response"})
    EXPECT_FALSE(ByName(name).IsLocked()) << name;
  Peer writer(store_, "Log");
  ASSERT_EQ(writer.Ask("open"), "ok");
  EXPECT_EQ(writer.Ask("append Message m"), "ok 1") << "Log, locked before Send, was released";
}

INSTANTIATE_TEST_SUITE_P(SharedTables, SharedTablesOps, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         platform::testing::EngineName);

}  // namespace
}  // namespace core
