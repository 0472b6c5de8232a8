// The table layer on both engines: one suite, run on SQLite and on PostgreSQL.

#include <gtest/gtest.h>

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QTime>

#include <cstring>
#include <optional>
#include <vector>

#include "platform/tables/Table.h"
#include "platform/tables/tests/TestStore.h"
#include "platform/tables/tests/TestTables.h"

namespace platform {
namespace {

using testing::Engine;
using testing::ItemsDef;
using testing::KeyedDef;
using testing::TestStore;

std::string S(const QVariant& v) { return v.isNull() ? "<null>" : v.toString().toStdString(); }

class TablesLayer : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override { QUILLMAR_NEED_STORE(store_); }

  // A fresh "Items" table, created and open.
  Table& Items() {
    items_.emplace(store_.db(), ItemsDef());
    items_->Create();
    items_->Open();
    return *items_;
  }

  TestStore store_{GetParam()};
  std::optional<Table> items_;
};

TEST_P(TablesLayer, CreateExistsReadBackAndDrop) {
  Table t(store_.db(), ItemsDef());
  EXPECT_FALSE(t.Exists());
  EXPECT_THROW(t.Open(), TableError);
  EXPECT_TRUE(t.CreateIfMissing());
  EXPECT_TRUE(t.Exists());
  EXPECT_FALSE(t.CreateIfMissing()) << "a second creation is no creation";
  EXPECT_THROW(t.Create(), TableError);

  // What the engine's catalogue holds. The memo's size is not a property of
  // a text column, and a number has no case.
  TableDef expected = ItemsDef();
  expected.fields[6].size = 0;
  expected.indexes[3].options = 0;
  EXPECT_EQ(t.ReadDefinition(), expected);
  EXPECT_EQ(ReadTableDefinition(store_.db(), "Items"), expected);

  t.Drop();
  EXPECT_FALSE(t.Exists());
  EXPECT_TRUE(t.CreateIfMissing()) << "a dropped table can be created again";
}

TEST_P(TablesLayer, NavigatesInKeyOrder) {
  Table& t = Items();
  EXPECT_TRUE(t.Eof()) << "an empty table is at its end";
  EXPECT_FALSE(t.HasRow());
  EXPECT_EQ(t.RecordCount(), 0);
  EXPECT_TRUE(t.Value("Code").isNull());

  for (const char* code : {"a", "b", "c"}) t.Append({{"Code", code}});
  EXPECT_EQ(t.RecordCount(), 3);
  t.First();
  QStringList seen;
  while (!t.Eof()) {
    seen << t.Value("Code").toString();
    t.Next();
  }
  EXPECT_EQ(seen, QStringList({"a", "b", "c"}));
  EXPECT_EQ(S(t.Value("Code")), "c") << "running past the end keeps the last row";
  t.Last();
  EXPECT_FALSE(t.Eof());
  EXPECT_EQ(t.Value("Id").toInt(), 3);
  EXPECT_THROW(t.Value("Nope"), TableError);
}

TEST_P(TablesLayer, KeysOfEveryKindSortAsTheirValues) {
  struct Case {
    FieldType type;
    int size;
    QVariantList inserted;  // in a shuffled order
    QVariantList sorted;
  };
  const QList<Case> cases = {
      {FieldType::Date, 0,
       {QDate(2024, 12, 1), QDate(2023, 1, 15), QDate(2024, 2, 3), QDate(2024, 10, 9)},
       {QDate(2023, 1, 15), QDate(2024, 2, 3), QDate(2024, 10, 9), QDate(2024, 12, 1)}},
      {FieldType::Time, 0,
       {QTime(23, 0, 0), QTime(9, 5, 7), QTime(10, 0, 0), QTime(0, 0, 1)},
       {QTime(0, 0, 1), QTime(9, 5, 7), QTime(10, 0, 0), QTime(23, 0, 0)}},
      {FieldType::Integer, 0, {10, -3, 2, 100}, {-3, 2, 10, 100}},
      // Binary order of texts on both engines, whatever the server's locale.
      {FieldType::Alpha, 13, {"b", "B", "a", "+7901"}, {"+7901", "B", "a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FieldTypeName(c.type).toStdString());
    Table t(store_.db(), KeyedDef(c.type, c.size));
    t.Create();
    t.Open();
    for (const QVariant& v : c.inserted) t.Append({{"Key", v}});
    QVariantList seen;
    for (t.First(); !t.Eof(); t.Next()) seen << t.Value("Key");
    EXPECT_EQ(seen, c.sorted);
    // Compare, not only sort: the row after the second key.
    ASSERT_TRUE(t.Locate("Key", c.sorted[1]));
    t.Next();
    EXPECT_EQ(t.Value("Key"), c.sorted[2]);
    t.Close();
    t.Drop();
  }
}

TEST_P(TablesLayer, LocateAndLookupMatchExactly) {
  Table& t = Items();
  t.Append({{"Code", "abc"}, {"Count", 1}});
  t.Append({{"Code", "Abd"}, {"Count", 2}});
  t.Append({{"Count", 3}});  // no Code

  ASSERT_TRUE(t.Locate("Code", "Abd"));
  EXPECT_EQ(t.Value("Count").toInt(), 2);
  EXPECT_FALSE(t.Locate("Code", "ABD")) << "case counts";
  EXPECT_FALSE(t.Locate("Code", "ab")) << "the whole value counts";
  EXPECT_EQ(t.Value("Count").toInt(), 2) << "a failed locate leaves the cursor";
  ASSERT_TRUE(t.Locate("Code", ""));
  EXPECT_EQ(t.Value("Count").toInt(), 3) << "an empty value finds the empty field";

  t.First();
  EXPECT_EQ(S(t.Lookup("Count", 2, "Code")), "Abd");
  EXPECT_TRUE(t.Lookup("Count", 9, "Code").isNull());
  EXPECT_TRUE(t.Lookup("Count", 3, "Code").isNull());
  EXPECT_EQ(t.Value("Count").toInt(), 1) << "lookup does not move the cursor";
  EXPECT_THROW(t.Lookup("Count", "not a number", "Code"), TableError);

  // Several fields of the row at once, each as its own lookup gives it.
  EXPECT_EQ(t.Lookup("Count", 2, QStringList{"Code", "Count"}), (QVariantList{QString("Abd"), 2}));
  const QVariantList empty = t.Lookup("Count", 3, QStringList{"Code", "Count"});
  ASSERT_EQ(empty.size(), 2) << "a row with an empty field is still a row";
  EXPECT_TRUE(empty[0].isNull());
  EXPECT_TRUE(t.Lookup("Count", 9, QStringList{"Code"}).isEmpty());
  EXPECT_EQ(t.Value("Count").toInt(), 1);
  EXPECT_THROW(t.Lookup("Count", 2, QStringList{"Nothing"}), TableError);
}

TEST_P(TablesLayer, EditAndDeleteTheCurrentRow) {
  Table& t = Items();
  for (int i = 1; i <= 3; ++i) t.Append({{"Count", i}});
  ASSERT_TRUE(t.Locate("Count", 2));
  t.Edit({{"Code", "two"}, {"Flag", true}});
  EXPECT_EQ(S(t.Value("Code")), "two");
  t.Close();
  t.Open();
  ASSERT_TRUE(t.Locate("Count", 2));
  EXPECT_EQ(S(t.Value("Code")), "two") << "the edit is stored";
  EXPECT_TRUE(t.Value("Flag").toBool());

  t.Delete();
  EXPECT_EQ(t.Value("Count").toInt(), 3) << "the next row becomes current";
  t.Delete();
  EXPECT_TRUE(t.Eof()) << "deleting the last row leaves no current row";
  EXPECT_THROW(t.Delete(), TableError);
  EXPECT_THROW(t.Edit({{"Count", 5}}), TableError);
  EXPECT_EQ(t.RecordCount(), 1);
  EXPECT_THROW(t.Append({{"Id", 7}}), TableError) << "AutoInc is numbered by the table";
}

TEST_P(TablesLayer, EmptyRestartsNumberingDeletingRowsDoesNot) {
  Table& t = Items();
  for (int i = 0; i < 3; ++i) t.Append({{"Count", i}});
  for (t.First(); !t.Eof();) t.Delete();
  EXPECT_EQ(t.Append({{"Count", 9}}).toInt(), 4) << "numbers are not reused after deletes";

  t.Empty();
  EXPECT_EQ(t.RecordCount(), 0);
  EXPECT_TRUE(t.Eof());
  EXPECT_EQ(t.Append({{"Count", 9}}).toInt(), 1);

  // Also through a closed table object.
  t.Close();
  t.Empty();
  t.Open();
  EXPECT_EQ(t.Append({}).toInt(), 1);
}

TEST_P(TablesLayer, AlphaTextsAreCutToTheirSize) {
  Table& t = Items();  // Code is Alpha 5
  const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
  const struct {
    QString in, stored;
  } cases[] = {
      {"abcdefgh", "abcde"},
      {"vwxyz", "vwxyz"},
      {"ab", "ab"},
      {QString::fromUtf8("абвгдеж"), QString::fromUtf8("абвгд")},
      // Characters outside the basic plane are one character each.
      {smile.repeated(6), smile.repeated(5)},
  };
  int count = 0;
  for (const auto& c : cases) {
    t.Append({{"Code", c.in}, {"Count", ++count}});
    ASSERT_TRUE(t.Locate("Count", count));
    EXPECT_EQ(t.Value("Code").toString(), c.stored) << c.in.toStdString();
  }
}

TEST_P(TablesLayer, EmptyTextIsAnEmptyFieldZeroIsNot) {
  Table& t = Items();
  t.Append({{"Code", ""}, {"Note", ""}, {"Data", QByteArray()}, {"Count", 0}, {"Flag", false}});
  for (const char* f : {"Code", "Note", "Data", "Day", "At"}) EXPECT_TRUE(t.Value(f).isNull()) << f;
  EXPECT_FALSE(t.Value("Count").isNull());
  EXPECT_EQ(t.Value("Count").toInt(), 0);
  EXPECT_FALSE(t.Value("Flag").isNull());
  EXPECT_FALSE(t.Value("Flag").toBool());

  t.Append({{"Code", "0"}, {"Count", QVariant()}});
  EXPECT_EQ(S(t.Value("Code")), "0");
  EXPECT_TRUE(t.Value("Count").isNull());
}

TEST_P(TablesLayer, ValuesComeBackAsStored) {
  Table& t = Items();
  const QString longNote = QString::fromUtf8("Пример ").repeated(3000);
  const QByteArray bytes("\x00\x01\xff\x27\x5c", 5);
  t.Append({{"Day", QDate(2024, 2, 29)},
            {"At", QTime(23, 59, 58, 999)},
            {"Count", std::numeric_limits<qint32>::min()},
            {"Flag", true},
            {"Note", longNote},
            {"Data", bytes}});
  t.Close();
  t.Open();
  EXPECT_EQ(t.Value("Day"), QVariant(QDate(2024, 2, 29)));
  EXPECT_EQ(t.Value("At"), QVariant(QTime(23, 59, 58))) << "whole seconds";
  EXPECT_EQ(t.Value("Count").toInt(), std::numeric_limits<qint32>::min());
  EXPECT_EQ(t.Value("Flag"), QVariant(true));
  EXPECT_EQ(t.Value("Note").toString(), longNote);
  EXPECT_EQ(t.Value("Data").toByteArray(), bytes);

  for (const QVariantMap& bad : QList<QVariantMap>{{{"Count", "twelve"}},
                                                   {{"Count", qlonglong(1) << 40}},
                                                   {{"Day", "31.12.2024"}},
                                                   {{"At", "noon"}},
                                                   {{"Nope", 1}}}) {
    try {
      t.Append(bad);
      ADD_FAILURE() << "accepted " << bad.firstKey().toStdString();
    } catch (const TableError& e) {
      EXPECT_EQ(e.Table(), "Items");
      EXPECT_EQ(e.Operation(), "append");
      EXPECT_TRUE(e.Text().contains(bad.firstKey())) << e.what();
    }
  }
  EXPECT_EQ(t.RecordCount(), 1);
}

TEST_P(TablesLayer, SqlInValuesIsStoredVerbatim) {
  Table& t = Items();
  const QString evil = QStringLiteral("'; DROP TABLE \"Items\"; --");
  const QString quotes = QStringLiteral("a'b\"c\\d?:e $1");
  t.Append({{"Note", evil}, {"Count", 1}});
  t.Append({{"Note", quotes}, {"Count", 2}});
  ASSERT_TRUE(t.Locate("Note", evil));
  EXPECT_EQ(t.Value("Count").toInt(), 1);
  EXPECT_EQ(S(t.Lookup("Count", 2, "Note")), quotes.toStdString());
  t.Edit({{"Note", evil + evil}});
  EXPECT_EQ(t.Value("Note").toString(), evil + evil);
  EXPECT_TRUE(t.Exists());
  EXPECT_EQ(t.RecordCount(), 2);
}

TEST_P(TablesLayer, UniqueCaseInsensitiveIndexLetsEmptyFieldsPass) {
  Table& t = Items();  // CodeIndex: unique, case-insensitive
  t.Append({{"Code", "abc"}});
  t.Append({{"Code", "abd"}});
  t.Append({{"Code", ""}});
  t.Append({{"Code", ""}});
  t.Append({});
  EXPECT_THROW(t.Append({{"Code", "abc"}}), TableError);
  EXPECT_THROW(t.Append({{"Code", "ABC"}}), TableError) << "the same text in other case";
  ASSERT_TRUE(t.Locate("Code", "abd"));
  EXPECT_THROW(t.Edit({{"Code", "aBc"}}), TableError);
  EXPECT_EQ(t.RecordCount(), 5);
}

TEST_P(TablesLayer, SnapshotIsAStandaloneCopy) {
  Table& t = Items();
  t.Append({{"Code", "one"}, {"Day", QDate(2024, 5, 6)}, {"At", QTime(7, 8, 9)}, {"Flag", true}, {"Data", QByteArray("x")}});
  t.Append({{"Code", "two"}, {"Note", QString::fromUtf8("заметка")}});
  t.Append({{"Code", "three"}});
  t.Last();
  t.Delete();  // the counter stands at 3 with two rows left

  QTemporaryDir out;
  const QString file = out.filePath("Items.db");
  t.SnapshotTo(file);
  t.SnapshotTo(file);  // replaces
  t.Append({{"Code", "late"}});

  // Plain SQLite sees a complete file, no WAL beside it.
  EXPECT_FALSE(QFile::exists(file + "-wal"));
  {
    QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "snapshot_raw");
    raw.setDatabaseName(file);
    ASSERT_TRUE(raw.open());
    QSqlQuery q(raw);
    ASSERT_TRUE(q.exec("SELECT \"Code\", \"Day\", \"At\" FROM \"Items\" ORDER BY \"Id\""));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "one");
    EXPECT_EQ(q.value(1).toString(), "2024-05-06");
    EXPECT_EQ(q.value(2).toString(), "07:08:09");
    ASSERT_TRUE(q.next());
    EXPECT_FALSE(q.next());
    raw.close();
  }
  QSqlDatabase::removeDatabase("snapshot_raw");

  // And the layer opens it as a table of its own.
  Table copy(Database::Sqlite(out.path()), ItemsDef());
  copy.Open();
  EXPECT_EQ(copy.RecordCount(), 2);
  EXPECT_EQ(S(copy.Value("Code")), "one");
  EXPECT_EQ(copy.Value("Day"), QVariant(QDate(2024, 5, 6)));
  EXPECT_EQ(copy.Value("Flag"), QVariant(true));
  EXPECT_EQ(copy.Value("Data").toByteArray(), QByteArray("x"));
  EXPECT_TRUE(copy.Value("Note").isNull());
  copy.Next();
  EXPECT_EQ(S(copy.Value("Note")), "заметка");
  EXPECT_EQ(copy.Append({{"Code", "four"}}).toInt(), 4) << "the counter travels with the rows";
  TableDef expected = ItemsDef();
  expected.fields[6].size = 0;
  expected.indexes[3].options = 0;
  EXPECT_EQ(copy.ReadDefinition(), expected);
}

TEST_P(TablesLayer, StoredTableWithoutAFieldFailsWhereTheFieldIsUsed) {
  {
    Table older(store_.db(), KeyedDef(FieldType::Integer));
    older.Create();
    older.Open();
    older.Append({{"Key", 1}, {"Info", "x"}});
  }
  TableDef newer = KeyedDef(FieldType::Integer);
  newer.fields << FieldDef{"Extra", FieldType::Alpha, 10};
  Table t(store_.db(), newer);
  t.Open();
  EXPECT_EQ(S(t.Value("Info")), "x");
  // Unknown names must not turn into texts (SQLite reads "Extra" as 'Extra').
  EXPECT_THROW(t.Value("Extra"), TableError);
  EXPECT_THROW(t.Lookup("Key", 1, "Extra"), TableError);
  EXPECT_THROW(t.Locate("Extra", "Extra"), TableError);
  EXPECT_THROW(t.Append({{"Key", 2}, {"Extra", "y"}}), TableError);
  QTemporaryDir out;
  EXPECT_THROW(t.SnapshotTo(out.filePath("Keyed.db")), TableError);
  t.Close();

  TableDef otherKey = KeyedDef(FieldType::Integer);
  otherKey.fields[0].name = "Number";
  otherKey.indexes[0].field = "Number";
  Table wrongKey(store_.db(), otherKey);
  EXPECT_THROW(wrongKey.Open(), TableError);
}

// Codes as typed: wildcard characters, quotes, case, and one row without a code.
std::vector<std::string> Codes(const QList<QVariantMap>& rows) {
  std::vector<std::string> out;
  for (const QVariantMap& r : rows) out.push_back(S(r.value("Code")));
  return out;
}

TEST_P(TablesLayer, SelectKeepsThePrefixAsTypedInTheIndexOrder) {
  Table& t = Items();
  for (const char* code : {"b%x", "bAx", "ba_", "bab", "b'1", "a\\b", "B", ""})
    t.Append({{"Code", QString::fromUtf8(code)}, {"Count", int(std::strlen(code))}});

  using V = std::vector<std::string>;
  struct Case {
    const char* prefix;
    V codes;  // in the order of CodeIndex (case-insensitive, empty first)
  } cases[] = {
      {"", {"<null>", "a\\b", "B", "b%x", "b'1", "ba_", "bab", "bAx"}},
      {"b%", {"b%x"}},           // '%' is a character, not "anything"
      {"ba_", {"ba_"}},          // '_' likewise
      {"b_", {}},
      {"b'", {"b'1"}},           // a quote is part of the value
      {"a\\", {"a\\b"}},         // and so is the escape character
      {"ba", {"ba_", "bab"}},    // case counts on both engines
      {"bA", {"bAx"}},
      {"B", {"B"}},
      {"' OR 1=1 --", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    EXPECT_EQ(Codes(t.Select({"CodeIndex", "Code", QString::fromUtf8(c.prefix)})), c.codes);
  }
  // Within equal values of a case-insensitive index the primary key decides.
  EXPECT_EQ(Codes(t.Select({"CodeIndex", {}, {}})), cases[0].codes);
  // A descending index: the largest first, equal values by the key.
  EXPECT_EQ(Codes(t.Select({"CountIndex", {}, {}})), (V{"b%x", "bAx", "ba_", "bab", "b'1", "a\\b", "B", "<null>"}));
  // No index name: the primary key's order, which is that of insertion here.
  EXPECT_EQ(Codes(t.Select({})), (V{"b%x", "bAx", "ba_", "bab", "b'1", "a\\b", "B", "<null>"}));
  EXPECT_EQ(Codes(t.Select({{}, "Note", "x"})), V{}) << "an empty memo matches no prefix";

  EXPECT_THROW(t.Select({"NoSuchIndex", {}, {}}), TableError);
  EXPECT_THROW(t.Select({{}, "Count", "1"}), TableError) << "a number has no prefix";
  EXPECT_THROW(t.Select({{}, "Nothing", "1"}), TableError);
}

TEST_P(TablesLayer, BelongsToTheThreadThatOpenedIt) {
  Table& t = Items();
  t.Append({{"Count", 1}});
  std::string error;
  std::unique_ptr<QThread> other(QThread::create([&] {
    try {
      t.Append({{"Count", 2}});
    } catch (const TableError& e) {
      error = e.what();
    }
  }));
  other->start();
  ASSERT_TRUE(other->wait(10000));
  EXPECT_NE(error.find("thread"), std::string::npos) << error;
  EXPECT_EQ(t.RecordCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Tables, TablesLayer, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         testing::EngineName);

}  // namespace
}  // namespace platform
