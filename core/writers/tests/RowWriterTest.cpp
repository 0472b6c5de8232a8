#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

#include "core/tables/SharedTables.h"
#include "core/text/Clock.h"
#include "core/text/MessageTexts.h"
#include "core/writers/RowWriter.h"
#include "platform/tables/tests/TestStore.h"

namespace {

using platform::testing::Engine;
using platform::testing::TestStore;

class RowWriterTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    QUILLMAR_NEED_STORE(store);
    tables.OpenTables(store.Dir());
  }

  // All rows of a table in key order.
  QList<QVariantMap> Rows(platform::Table& t) {
    QList<QVariantMap> rows;
    for (t.First(); !t.Eof(); t.Next()) rows.append(t.Row());
    return rows;
  }

  int argc = 1;
  char arg0[8] = "test";
  char* argv[1] = {arg0};
  QCoreApplication app{argc, argv};
  TestStore store{GetParam()};
  QTemporaryDir binDir;
  core::SharedTables tables{store.Connection()};
  core::RowWriter writer{tables, binDir.path()};
  core::TestClock clock{QDateTime(QDate(2026, 12, 25), QTime(23, 59, 59, 870))};
  core::ScopedClock useClock{clock};
};

TEST_P(RowWriterTest, LogRowTakesPhoneZeroAndPortZeroAsNone) {
  writer.WriteLogMessage(1, "0", 0, "Служба запущена", "");
  writer.WriteLogMessage(2, "+380501234567", 256, "Абонент", "Сообщение не отправлено...");
  const auto rows = Rows(tables.LogTable());
  ASSERT_EQ(rows.size(), 2);
  EXPECT_TRUE(rows[0]["Phone"].isNull());
  EXPECT_TRUE(rows[0]["Port"].isNull());
  EXPECT_TRUE(rows[0]["IMSI"].isNull());
  EXPECT_EQ(rows[0]["TypeMessage"].toInt(), 1);
  EXPECT_EQ(rows[0]["Message"].toString(), "Служба запущена");
  EXPECT_EQ(rows[0]["DateEvent"].toDate(), QDate(2026, 12, 25));
  EXPECT_EQ(rows[0]["TimeEvent"].toTime(), QTime(23, 59, 59)) << "whole seconds";
  EXPECT_EQ(rows[1]["Phone"].toString(), "+380501234567");
  EXPECT_EQ(rows[1]["Port"].toInt(), 256);
  EXPECT_EQ(rows[1]["Other"].toString(), "Сообщение не отправлено...");
}

TEST_P(RowWriterTest, ClosedLogWritesTheFixedLineInstead) {
  tables.CloseTables();
  writer.WriteLogMessage(2, "0", 0, "никуда", "");
  QFile log(binDir.path() + "/LOG/core_error.log");
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  EXPECT_EQ(text, "12/25/2026 23:59:59 " + core::kLogTableInactiveText.toString() + "\r\n");
}

struct StoreCase {
  const char* name;
  QString message;
  bool stored;
  int classMessage;
  QStringList logMessages;
};

TEST_P(RowWriterTest, ReceivedMessagesAsStoredRows) {
  const StoreCase cases[] = {
      {"command", "#1#02#00#56,3,0", true, 2, {}},
      {"gps", "#7#4#0#123,456", true, 4, {}},
      {"three frames", "#1#02#00#", false, 0, {core::kMessageFormatErrorText.toString()}},
      {"cut at CR", "#1#02#00#56,3,0\r\n#2#4#0#x", true, 2, {}},
  };
  int receiveRows = 0;
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int logBefore = tables.LogTable().RecordCount();
    EXPECT_EQ(writer.StoreReceivedMessage("+380501234567", "255011234567890", 3, c.message, "SMS CANNEL"),
              c.stored);
    platform::Table& receive = tables.ReceiveTable();
    if (c.stored) {
      ++receiveRows;
      receive.Last();
      EXPECT_EQ(receive.Value("ClassMessage").toInt(), c.classMessage);
      EXPECT_EQ(receive.Value("Message").toString(), c.message) << "stored whole, unchanged";
      EXPECT_EQ(receive.Value("Phone").toString(), "+380501234567");
      EXPECT_EQ(receive.Value("IMSI").toString(), "255011234567890");
      EXPECT_EQ(receive.Value("Port").toInt(), 3);
      EXPECT_EQ(receive.Value("Other").toString(), "SMS CANNEL");
    }
    EXPECT_EQ(receive.RecordCount(), receiveRows);
    const auto logs = Rows(tables.LogTable()).mid(logBefore);
    QStringList messages;
    for (const auto& row : logs) messages << row["Message"].toString();
    EXPECT_EQ(messages, c.logMessages);
  }
}

TEST_P(RowWriterTest, InfoGroupUpdatesTheUnitsAddressWithTheLastOne) {
  tables.UserTable().Append({{"Phone", "+380501234567"}, {"IMSI", "255011234567890"}, {"Manage", true}});
  tables.UserTable().Append({{"Phone", "+380509999999"}, {"IMSI", "255019999999999"}, {"Manage", true}});
  ASSERT_TRUE(writer.StoreReceivedMessage("+380501234567", "255011234567890", 1,
                                          "#1#3#2#10.0.0.1,x#2#3#2#192.168.100.200.77", ""));
  platform::Table& users = tables.UserTable();
  ASSERT_TRUE(users.Locate("Phone", "+380501234567"));
  EXPECT_EQ(users.Value("IP").toString(), "192.168.100.200") << "the last address, cut to 15 characters";
  ASSERT_TRUE(users.Locate("Phone", "+380509999999"));
  EXPECT_TRUE(users.Value("IP").isNull()) << "only the sender's row changes";

  // From a phone not in Users the message is stored all the same.
  EXPECT_TRUE(writer.StoreReceivedMessage("+380500000000", "", 1, "#1#3#2#10.0.0.9", ""));
}

TEST_P(RowWriterTest, ClosedReceiveLosesTheMessageWithALogRow) {
  tables.ReceiveTable().Close();
  EXPECT_FALSE(writer.StoreReceivedMessage("+380501234567", "", 1, "#1#02#00#56,3,0", ""));
  platform::Table& log = tables.LogTable();
  log.Last();
  EXPECT_EQ(log.Value("Message").toString(), core::kReceiveTableInactiveText.toString());
  EXPECT_EQ(log.Value("Other").toString(), core::kReceiveTableInactiveDetail.toString());
  EXPECT_EQ(log.Value("TypeMessage").toInt(), 2);
}

// Modem threads and pollers write Log rows from their own threads: every row
// arrives, written by the tables' thread.
TEST_P(RowWriterTest, RowsFromEightThreadsAreAllStored) {
  constexpr int kThreads = 8, kRows = 40;
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRows; ++i) writer.WriteLogMessage(0, "0", t + 1, QStringLiteral("row %1").arg(i), "");
      ++done;
    });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (done < kThreads && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  for (auto& th : threads) th.join();

  ASSERT_EQ(tables.LogTable().RecordCount(), kThreads * kRows);
  std::vector<int> next(kThreads + 1, 0);
  for (const auto& row : Rows(tables.LogTable())) {
    const int port = row["Port"].toInt();
    EXPECT_EQ(row["Message"].toString(), QStringLiteral("row %1").arg(next[port])) << "in order per thread";
    ++next[port];
  }
}

TEST_P(RowWriterTest, ClosedTablesSeenFromAnotherThreadFallBackToTheTextLog) {
  tables.LogTable().Close();
  tables.ReceiveTable().Close();
  // Receive closed: the writer's own Log row cannot be written either (Log
  // closed), so only the text log gets its line; nothing throws across threads.
  std::atomic<bool> finished{false};
  bool result = true;
  std::thread worker([&] {
    result = writer.StoreReceivedMessage("+380501234567", "", 1, "#1#02#00#56,3,0", "");
    finished = true;
  });
  while (!finished) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  worker.join();
  EXPECT_FALSE(result);
  EXPECT_TRUE(QFile::exists(binDir.path() + "/LOG/core_error.log"));
}

INSTANTIATE_TEST_SUITE_P(Engines, RowWriterTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         platform::testing::EngineName);

}  // namespace
