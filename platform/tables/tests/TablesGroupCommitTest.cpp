// Group commit: appended rows reach the other programs at the group's commit,
// which the event loop, a full group or any other write brings about; a
// failing row loses none of the rows before it.

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QDate>
#include <QTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/tables/Table.h"
#include "platform/tables/WalCheckpointer.h"
#include "platform/tables/tests/TestStore.h"
#include "platform/tables/tests/TestTables.h"
#include "tools/testing/EventLoopWait.h"

namespace platform {
namespace {

using testing::Engine;
using testing::ItemsDef;
using testing::Peer;
using testing::TestStore;

class TablesGroupCommit : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    QUILLMAR_NEED_STORE(store_);
    table = std::make_unique<Table>(store_.db(), ItemsDef());
    table->Create();
    table->Open();
    table->SetGroupCommit(true);
    ASSERT_TRUE(table->GroupCommit());
    other = std::make_unique<Peer>(store_, "Items");
    ASSERT_EQ(other->Ask("open"), "ok");
  }
  // The count another program sees.
  QString Seen() { return other->Ask("count"); }

  TestStore store_{GetParam()};
  std::unique_ptr<Table> table;
  std::unique_ptr<Peer> other;
};

TEST_P(TablesGroupCommit, RowsReachOtherProgramsOnceTheEventLoopRuns) {
  for (const char* code : {"a", "b", "c"}) table->Append({{"Code", code}});
  EXPECT_EQ(table->Value("Id").toInt(), 3) << "numbered at once";
  EXPECT_EQ(table->RecordCount(), 3) << "the writer reads its own rows";
  EXPECT_EQ(Seen(), "ok 0");
  EXPECT_TRUE(quillmar::testing::ProcessUntil([&] { return Seen() == "ok 3"; }));
  EXPECT_EQ(other->Ask("value Id 3 Code"), "ok c");
  // The write lock is free again: another program writes without waiting.
  EXPECT_EQ(other->Ask("append Code d"), "ok 4");
}

// The current row of a grouped append is built from the values bound, not
// read back: it must be the row as stored, field for field.
TEST_P(TablesGroupCommit, CurrentRowOfAGroupedAppendIsTheStoredRow) {
  const QVariantMap given{{"Code", "toolongcode"}, {"Day", QDate(2026, 12, 31)}, {"At", QTime(23, 59, 58, 900)},
                          {"Count", -5},           {"Flag", true},              {"Note", ""},
                          {"Data", QByteArray("\x00\x01", 2)}};
  const QVariant key = table->Append(given);
  const QVariantMap current = table->Row();
  ASSERT_TRUE(table->CommitGroup());
  ASSERT_TRUE(table->Locate("Id", key));
  EXPECT_EQ(current, table->Row());
  EXPECT_EQ(current["Code"].toString(), "toolo");
  EXPECT_TRUE(current["Note"].isNull());
}

TEST_P(TablesGroupCommit, EveryOtherWriteLockOrCloseCommitsTheGroupFirst) {
  const std::pair<const char*, std::function<void(Table&)>> cases[] = {
      {"edit", [](Table& t) { t.Edit({{"Count", 7}}); }},
      {"delete", [](Table& t) { t.Delete(); }},
      {"lock", [](Table& t) { t.Lock(); }},
      {"flush", [](Table& t) { t.Flush(); }},
      {"commit", [](Table& t) { EXPECT_TRUE(t.CommitGroup()); }},
      {"close", [](Table& t) { t.Close(); }},
  };
  int rows = 0;
  for (const auto& [name, operation] : cases) {
    SCOPED_TRACE(name);
    table->Append({{"Code", QString("k%1").arg(rows)}});
    table->Append({{"Code", QString("l%1").arg(rows)}});
    rows += 2;
    operation(*table);
    if (QString(name) == "delete") --rows;
    EXPECT_EQ(Seen(), QString("ok %1").arg(rows)) << "without the event loop";
    if (table->IsLocked()) table->Unlock();
  }
  EXPECT_FALSE(table->IsOpen());
}

// Work that must follow its rows: at once when they are committed; under the
// write lock only at the commit that ends or renews it, and never before
// another program can see them.
TEST_P(TablesGroupCommit, WorkWaitingForTheRowsRunsOnceTheyAreCommitted) {
  const std::pair<const char*, std::function<void(Table&)>> ends[] = {
      {"unlock", [](Table& t) { t.Unlock(); }},
      {"flush", [](Table& t) { t.Flush(); }},
      {"close", [](Table& t) { t.Close(); }},
  };
  int rows = 0;
  for (const auto& [name, end] : ends) {
    SCOPED_TRACE(name);
    if (!table->IsOpen()) table->Open();
    table->Append({{"Code", QString("g%1").arg(rows++)}});
    std::vector<QString> seenAtRun;
    table->WhenCommitted([&](bool committed) {
      EXPECT_TRUE(committed);
      seenAtRun.push_back(Seen());
    });
    ASSERT_EQ(seenAtRun.size(), 1u) << "not locked: at once";
    EXPECT_EQ(seenAtRun[0], QString("ok %1").arg(rows));

    table->Lock();
    table->Append({{"Code", QString("h%1").arg(rows++)}});
    table->WhenCommitted([&](bool committed) {
      EXPECT_TRUE(committed);
      seenAtRun.push_back(Seen());
    });
    EXPECT_EQ(seenAtRun.size(), 1u) << "waits for the lock's commit";
    end(*table);
    ASSERT_EQ(seenAtRun.size(), 2u);
    EXPECT_EQ(seenAtRun[1], QString("ok %1").arg(rows));
    if (table->IsLocked()) table->Unlock();
  }
}

TEST_P(TablesGroupCommit, AFullGroupCommitsWithoutTheEventLoop) {
  for (int i = 0; i < Table::kGroupCommitRows; ++i) table->Append({{"Count", i}});
  EXPECT_EQ(Seen(), QString("ok %1").arg(Table::kGroupCommitRows));
}

TEST_P(TablesGroupCommit, AFailingRowKeepsTheRowsBeforeIt) {
  table->Append({{"Code", "a"}});
  table->Append({{"Code", "b"}});
  // CodeIndex is unique and case-insensitive.
  EXPECT_THROW(table->Append({{"Code", "A"}}), TableError);
  EXPECT_EQ(Seen(), "ok 2") << "the rows before it are stored at once";
  EXPECT_EQ(other->Ask("value Id 2 Code"), "ok b");
  table->Append({{"Code", "c"}});
  EXPECT_TRUE(quillmar::testing::ProcessUntil([&] { return Seen() == "ok 3"; }));
}

// Many rows in one statement: stored in their order, numbered in it, and a
// row the table refuses is the only one lost, whether it fails as its values
// are bound or in the engine.
TEST_P(TablesGroupCommit, RowsAppendedTogetherKeepTheirOrderAndLoseOnlyTheBadOne) {
  QStringList lost;
  table->SetGroupCommit(true, [&](const QString&, const QVariantMap& row, const QVariant&) {
    lost << row.value("Code").toString() + row.value("Count").toString();
  });
  table->Append({{"Code", "first"}});
  std::vector<QVariantMap> rows;
  for (int i = 0; i < 300; ++i) rows.push_back({{"Code", QString("r%1").arg(i)}, {"Count", i}});
  rows[150] = {{"Code", "R7"}, {"Count", 7}};        // the unique, case-blind CodeIndex refuses it
  rows[200] = {{"Code", "bad"}, {"Count", "seven"}};  // does not convert
  const std::vector<QVariant> keys = table->AppendRows(rows);
  ASSERT_EQ(keys.size(), rows.size());
  EXPECT_FALSE(keys[150].isValid());
  EXPECT_FALSE(keys[200].isValid());
  EXPECT_EQ(lost, QStringList({"badseven", "R77"}));
  qint64 previous = 1;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i == 150 || i == 200) continue;
    ASSERT_TRUE(keys[i].isValid()) << i;
    EXPECT_GT(keys[i].toLongLong(), previous) << "numbered in the order given, row " << i;
    previous = keys[i].toLongLong();
  }
  ASSERT_TRUE(quillmar::testing::ProcessUntil([&] { return Seen() == "ok 299"; })) << Seen().toStdString();
  EXPECT_EQ(other->Ask(QString("value Id %1 Code").arg(keys[299].toLongLong())), "ok r299");
  EXPECT_EQ(other->Ask(QString("value Id %1 Code").arg(keys[0].toLongLong())), "ok r0");
}

// Rows stored together are committed when the call returns, after the rows
// the open group held; the keys given are the stored rows', and a refused
// row is the only one lost - in one statement (a transaction of its own on
// PostgreSQL) and in several (one transaction).
TEST_P(TablesGroupCommit, RowsStoredTogetherAreCommittedAtOnceAndLoseOnlyTheBadOne) {
  QStringList lost;
  std::vector<QVariant> lostKeys;
  table->SetGroupCommit(true, [&](const QString&, const QVariantMap& row, const QVariant& key) {
    lost << row.value("Code").toString();
    lostKeys.push_back(key);
  });
  table->Append({{"Code", "open"}});
  ASSERT_EQ(Seen(), "ok 0");
  struct Case {
    const char* name;
    int rows;
    std::vector<int> refused;  // by the unique, case-blind CodeIndex
    std::vector<int> unbound;  // a value that does not convert
  };
  const Case cases[] = {
      {"one statement", 3, {}, {}},
      {"one statement, a refused row", 5, {3}, {}},
      {"one statement, a row that does not bind", 4, {}, {1}},
      {"several statements, refused and unbound rows", 300, {150}, {200}},
  };
  int stored = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lost.clear();
    lostKeys.clear();
    const QString prefix = QString(c.name).left(1) + QString::number(c.rows % 10);
    std::vector<QVariantMap> rows;
    for (int i = 0; i < c.rows; ++i) rows.push_back({{"Code", prefix + QString::number(i)}, {"Count", i}});
    QStringList expectLost;
    for (int i : c.refused) {
      rows[std::size_t(i)]["Code"] = prefix.toUpper() + "0";
      expectLost << prefix.toUpper() + "0";
    }
    for (int i : c.unbound) {
      rows[std::size_t(i)]["Count"] = "seven";
      expectLost << rows[std::size_t(i)]["Code"].toString();
    }
    const std::vector<QVariant> keys = table->StoreRows(rows);
    stored += c.rows - int(c.refused.size() + c.unbound.size());
    EXPECT_EQ(Seen(), QString("ok %1").arg(stored)) << "committed without the event loop";
    expectLost.sort();
    lost.sort();
    EXPECT_EQ(lost, expectLost);
    for (const QVariant& key : lostKeys) EXPECT_FALSE(key.isValid()) << "a lost row has no key";
    ASSERT_EQ(keys.size(), rows.size());
    qint64 previous = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const bool bad = std::count(c.refused.begin(), c.refused.end(), int(i)) ||
                       std::count(c.unbound.begin(), c.unbound.end(), int(i));
      ASSERT_EQ(keys[i].isValid(), !bad) << i;
      if (bad) continue;
      EXPECT_GT(keys[i].toLongLong(), previous) << "numbered in the order given, row " << i;
      previous = keys[i].toLongLong();
      if (i == 0 || i + 1 == keys.size())
        EXPECT_EQ(other->Ask(QString("value Id %1 Code").arg(keys[i].toLongLong())),
                  "ok " + rows[i]["Code"].toString());
    }
  }
}

// Rows of one statement that name the same fields and share dates and
// times: each is stored with its own values, whatever the row before it had
// or whether it could be bound.
TEST_P(TablesGroupCommit, RowsAppendedTogetherKeepEachTheirOwnValues) {
  const QDate day(2024, 5, 1), nextDay(2024, 5, 2);
  const QTime at(10, 0, 1), later(10, 0, 2);
  struct Case {
    const char* code;
    QVariant day, at;
    bool stored;
  };
  const Case cases[] = {
      {"a", day, at, true},        {"b", day, at, true},         {"c", "no day", at, false},
      {"d", day, at, true},        {"e", nextDay, at, true},     {"f", nextDay, later, true},
      {"g", QVariant(), later, true}, {"h", day, QVariant(), true}, {"i", day, at, true},
  };
  std::vector<QVariantMap> rows;
  for (const Case& c : cases) rows.push_back({{"Code", c.code}, {"Day", c.day}, {"At", c.at}});
  rows.push_back({{"Code", "j"}, {"Count", 5}});  // other fields, then the first ones again
  rows.push_back({{"Code", "k"}, {"Day", nextDay}, {"At", later}});
  const std::vector<QVariant> keys = table->AppendRows(rows);
  ASSERT_EQ(keys.size(), rows.size());
  ASSERT_TRUE(table->CommitGroup());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].value("Code").toString().toStdString());
    const bool stored = i < std::size(cases) ? cases[i].stored : true;
    ASSERT_EQ(keys[i].isValid(), stored);
    if (!stored) continue;
    ASSERT_TRUE(table->Locate("Id", keys[i]));
    EXPECT_EQ(table->Value("Day"), rows[i].value("Day").isNull() ? QVariant() : rows[i].value("Day"));
    EXPECT_EQ(table->Value("At"), rows[i].value("At").isNull() ? QVariant() : rows[i].value("At"));
    EXPECT_EQ(table->Value("Count"), rows[i].value("Count").isNull() ? QVariant() : rows[i].value("Count"));
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, TablesGroupCommit, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         testing::EngineName);

// Rows appended together on SQLite go in through the engine's own statement:
// each field is stored as a row appended alone stores it (the same type in
// the file, the same value), Cyrillic text, empty and absent values included.
TEST(TablesGroupCommitStored, RowsAppendedTogetherAreStoredAsARowAppendedAlone) {
  TestStore store(Engine::Sqlite);
  Table table(store.db(), ItemsDef());
  table.Create();
  table.Open();
  const QVariantMap full{{"Day", QDate(2024, 5, 1)},       {"At", QTime(10, 0, 1)}, {"Count", -7},
                         {"Flag", true},                     {"Note", QString::fromUtf8("Тревога \"1\"")},
                         {"Data", QByteArray("\0\x01\xff", 3)}};
  const QVariantMap sparse{{"Count", 0}, {"Flag", false}, {"Note", QString()}, {"Data", QByteArray()}};
  int code = 0;
  const auto with = [&](QVariantMap row) {
    row.insert("Code", QString::number(code++));
    return row;
  };
  const QVariant aloneFull = table.Append(with(full));
  const QVariant aloneSparse = table.Append(with(sparse));
  table.SetGroupCommit(true);
  ASSERT_TRUE(table.GroupCommit());
  const std::vector<QVariant> together = table.AppendRows({with(full), with(sparse)});
  ASSERT_TRUE(table.CommitGroup());
  ASSERT_EQ(together.size(), 2u);

  QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "stored_as_alone");
  raw.setDatabaseName(store.db().TableFile("Items"));
  ASSERT_TRUE(raw.open());
  {
    const auto stored = [&](const QVariant& key) {
      QSqlQuery q(raw);
      EXPECT_TRUE(q.exec(QStringLiteral("SELECT typeof(\"Day\"), \"Day\", typeof(\"At\"), \"At\", typeof(\"Count\"), "
                                        "\"Count\", typeof(\"Flag\"), \"Flag\", typeof(\"Note\"), \"Note\", "
                                        "typeof(\"Data\"), \"Data\" FROM \"Items\" WHERE \"Id\" = %1")
                             .arg(key.toLongLong())));
      QVariantList values;
      if (q.next())
        for (int i = 0; i < 12; ++i) values << q.value(i);
      return values;
    };
    for (const auto& [alone, appended] : {std::pair{aloneFull, together[0]}, std::pair{aloneSparse, together[1]}}) {
      const QVariantList expected = stored(alone);
      ASSERT_EQ(expected.size(), 12);
      EXPECT_EQ(stored(appended), expected);
    }
  }
  raw.close();
  raw = QSqlDatabase();
  QSqlDatabase::removeDatabase("stored_as_alone");
}

// The log is copied into the table once it holds kLogBytes and is then
// reused from its beginning: the commits after a copy stay in the log (no
// copy, and no new start of the log, after every commit), and its file stays
// the size it first reached however many rows go through it. So under group
// commit, and for rows committed one by one with the checkpoints in the
// background.
class TablesLogCopy : public ::testing::TestWithParam<bool> {};

// The write-ahead log header's count of checkpoints after which the log
// began anew (big-endian, bytes 12 to 15).
quint32 LogStarts(const QString& wal) {
  QFile f(wal);
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray header = f.read(16);
  if (header.size() < 16) return 0;
  return qFromBigEndian<quint32>(header.constData() + 12);
}

TEST_P(TablesLogCopy, TheLogIsCopiedWhenFullAndThenReused) {
  const bool grouped = GetParam();
  TestStore store(Engine::Sqlite);
  Table table(store.db(), ItemsDef());
  table.Create();
  table.Open();
  if (grouped)
    table.SetGroupCommit(true);
  else
    table.SetBackgroundCheckpoints(true);
  const QString file = store.db().TableFile("Items");
  const QString wal = file + "-wal";
  const QString note(2000, QLatin1Char('x'));
  int code = 0;
  const auto group = [&](int rows) {
    std::vector<QVariantMap> values;
    for (int i = 0; i < rows; ++i) values.push_back({{"Code", QString::number(code++)}, {"Note", note}});
    if (!grouped) {
      for (const QVariantMap& row : values) table.Append(row);
      return;
    }
    table.AppendRows(values);
    ASSERT_TRUE(table.CommitGroup());
  };
  // The table file's size once the checkpointer has stopped writing it.
  const auto settledSize = [&] {
    qint64 size = QFileInfo(file).size();
    for (;;) {
      quillmar::testing::ProcessFor(std::chrono::milliseconds(60));
      const qint64 now = QFileInfo(file).size();
      if (now == size) return size;
      size = now;
    }
  };
  qint64 firstRound = 0;  // the log file's size after the first round
  for (int round = 0; round < 3; ++round) {
    const qint64 before = settledSize();
    const quint32 startsBefore = LogStarts(wal);
    // Rows up to a full log and a little more: the copy runs.
    ASSERT_TRUE(quillmar::testing::ProcessUntil(
        [&] {
          group(50);
          return QFileInfo(file).size() > before;
        },
        std::chrono::seconds(20)))
        << "round " << round << ": the log was not copied into the table";
    // A few commits later the log has started anew, and small commits then
    // stay in it.
    int quiet = 0;
    for (int i = 0; i < 12 && quiet < 3; ++i) {
      const qint64 size = settledSize();
      group(1);
      quiet = settledSize() == size ? quiet + 1 : 0;
    }
    EXPECT_EQ(quiet, 3) << "round " << round << ": the log is copied after every commit";
    // The log began anew (its header counts the new starts), so the file
    // does not grow from round to round.
    EXPECT_NE(LogStarts(wal), startsBefore) << "round " << round << ": the log is not reused";
    if (round == 0) firstRound = QFileInfo(wal).size();
    EXPECT_LT(QFileInfo(wal).size(), firstRound + detail::WalCheckpointer::kLogBytes) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, TablesLogCopy, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "GroupCommit" : "RowByRow";
                         });

// A thread without an event loop could never commit a group: its rows are
// committed one by one.
TEST(TablesGroupCommitThread, StaysOffInAThreadWithoutAnEventLoop) {
  TestStore store(Engine::Sqlite);
  {
    Table t(store.db(), ItemsDef());
    t.Create();
  }
  bool grouped = true;
  int seenByAnotherConnection = -1;
  std::thread worker([&] {
    Table t(store.db(), ItemsDef());
    t.Open();
    t.SetGroupCommit(true);
    grouped = t.GroupCommit();
    t.Append({{"Code", "a"}});
    Table reader(store.db(), ItemsDef());
    reader.Open();
    seenByAnotherConnection = reader.RecordCount();
  });
  worker.join();
  EXPECT_EQ(seenByAnotherConnection, 1);
  EXPECT_FALSE(grouped);
}

}  // namespace
}  // namespace platform

// The commits of a group come from the main thread's event loop.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
