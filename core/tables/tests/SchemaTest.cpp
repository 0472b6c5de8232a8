// The schema and the coded values as data: consistent with themselves, and
// what the engines build from them.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>

#include "core/tables/CodedValues.h"
#include "core/tables/Schema.h"
#include "core/tables/SharedTables.h"
#include "platform/tables/Table.h"
#include "platform/tables/tests/TestStore.h"

namespace core {
namespace {

using platform::FieldType;
using platform::testing::Engine;
using platform::testing::TestStore;

TEST(SharedTablesData, EveryTableHasItsPrimaryIndexFirstAndValidIndexes) {
  QStringList names;
  for (const platform::TableDef& def : SharedTableDefs()) {
    SCOPED_TRACE(def.name.toStdString());
    names << def.name;
    EXPECT_NO_THROW(def.Validate());
    ASSERT_FALSE(def.indexes.isEmpty());
    EXPECT_EQ(def.indexes.first(), (platform::IndexDef{QString(), def.fields.first().name, 3}));
    for (qsizetype i = 1; i < def.indexes.size(); ++i) {
      const platform::IndexDef& ix = def.indexes[i];
      const bool imsiOfUsers = def.name == "Users" && ix.name == "IMSIIndex";
      EXPECT_EQ(ix.options, imsiOfUsers ? 10 : 8) << ix.name.toStdString();
    }
    for (const platform::FieldDef& f : def.fields) {
      if (f.type == FieldType::Memo) {
        EXPECT_EQ(f.size, 240) << f.name.toStdString();
      }
    }
    EXPECT_EQ(&SharedTableDef(def.name), &def);
  }
  EXPECT_EQ(names, QStringList({"Log", "Users", "Receive", "Send", "Manage", "Response"}));
  EXPECT_THROW(SharedTableDef("Nope"), std::out_of_range);
}

TEST(SharedTablesData, CodedValuesMatchTheirEnumsAndNames) {
  const struct {
    std::span<const CodedValue> codes;
    QList<int> values;
    QStringList names;
  } lists[] = {
      {SendStatuses(), {ssQueued, ssInModem, ssSent, ssFailed, ssBarred, ssUnknownPhone},
       {"ssQueued", "ssInModem", "ssSent", "ssFailed", "ssBarred", "ssUnknownPhone"}},
      {CommandStatuses(), {csNew, csRunning, csDone, csBarred, csUnknownPhone},
       {"csNew", "csRunning", "csDone", "csBarred", "csUnknownPhone"}},
      {TypeMessages(), {tmInformation, tmWarning, tmError}, {"tmInformation", "tmWarning", "tmError"}},
      {MessageClasses(), {mcAlarm, mcDevParam, mcCommand, mcInfo, mcGps}, {"ALARM", "DEVPARAM", "COMMAND", "INFO", "GPS"}},
  };
  for (const auto& l : lists) {
    ASSERT_EQ(l.codes.size(), static_cast<std::size_t>(l.values.size()));
    for (std::size_t i = 0; i < l.codes.size(); ++i) {
      EXPECT_EQ(l.codes[i].value, l.values[i]);
      EXPECT_EQ(QString::fromLatin1(l.codes[i].name), l.names[i]);
      EXPECT_EQ(CodeName(l.codes, l.values[i]), l.names[i]);
    }
  }
  // The fixed numbers every program stores.
  EXPECT_EQ(ssQueued, 0);
  EXPECT_EQ(ssUnknownPhone, 5);
  EXPECT_EQ(csBarred, 4);
  EXPECT_TRUE(CodeName(CommandStatuses(), 3).isEmpty()) << "3 is not a command status";
  EXPECT_EQ(mcGps, 4);
  EXPECT_EQ(kNoChannelPort, 256);
  EXPECT_EQ(kFtpPort, 0);
  EXPECT_EQ(kOtherIpPrefix.toUtf8(), QByteArray("IP CANNEL\r\n\xD0\x9E\xD1\x82\xD0\xBF\xD1\x80\xD0\xB0\xD0\xB2\xD0\xBB"
                                                "\xD0\xB5\xD0\xBD\xD0\xBE : "));
  QSet<QString> tags;
  for (const char* tag : LogTags()) tags.insert(QString::fromLatin1(tag));
  EXPECT_EQ(tags.size(), static_cast<qsizetype>(LogTags().size()));
  for (const char* tag : {"DELIVERY REPORT", "CDS,TEXT", "CDSI", "CMT,PDU", "CMT,TEXT", "CMTI,TEXT", "FTP", "QUERY"})
    EXPECT_TRUE(tags.contains(tag)) << tag;
}

// A table as text: "field type[size], ..." then "| index(field) options, ...".
QString Render(const platform::TableDef& def) {
  QStringList fields, indexes;
  for (const platform::FieldDef& f : def.fields)
    fields << f.name + ' ' + platform::FieldTypeName(f.type) + (f.size ? QString::number(f.size) : QString());
  for (const platform::IndexDef& ix : def.indexes) indexes << QStringLiteral("%1(%2)%3").arg(ix.name, ix.field).arg(ix.options);
  return fields.join(", ") + " | " + indexes.join(", ");
}

// What the engines' catalogues hold for the six tables. A memo keeps no size,
// and an index on a number or a logical has no case to ignore.
const QMap<QString, QString> kCatalogue = {
    {"Log",
     "Nmbr AutoInc, DateEvent Date, TimeEvent Time, Phone Alpha13, IMSI Alpha15, Port Integer, TypeMessage Integer, "
     "Message Memo, Other Memo | (Nmbr)3, PhoneIndex(Phone)8, IMSIIndex(IMSI)8, PortIndex(Port)0, TypeIndex(TypeMessage)0"},
    {"Users",
     "Phone Alpha13, IMSI Alpha15, UserPassword Alpha20, ObjectInfo Memo, Other Memo, IP Alpha15, Manage Bool | "
     "(Phone)3, IMSIIndex(IMSI)10, ManageIndex(Manage)0"},
    {"Receive",
     "Nmbr AutoInc, DateEvent Date, TimeEvent Time, Phone Alpha13, IMSI Alpha15, Port Integer, ClassMessage Integer, "
     "Message Memo, Other Memo | (Nmbr)3, PhoneIndex(Phone)8, IMSIIndex(IMSI)8, PortIndex(Port)0, ClassIndex(ClassMessage)0"},
    {"Send",
     "Nmbr AutoInc, DateEvent Date, TimeEvent Time, Phone Alpha13, IMSI Alpha15, Port Integer, Message Memo, OLEData Ole, "
     "Other Memo, SendStatus Integer, SendTime Time | (Nmbr)3, PhoneIndex(Phone)8, IMSIIndex(IMSI)8, PortIndex(Port)0, "
     "StatusIndex(SendStatus)0"},
    {"Manage",
     "Nmbr AutoInc, DateEvent Date, TimeEvent Time, Phone Alpha13, IMSI Alpha15, Port Integer, Command Memo, Other Memo, "
     "CommandStatus Integer | (Nmbr)3, PhoneIndex(Phone)8, IMSIIndex(IMSI)8, PortIndex(Port)0"},
    {"Response",
     "Nmbr AutoInc, DateEvent Date, TimeEvent Time, Phone Alpha13, IMSI Alpha15, Request Alpha20, Message Memo, "
     "Other Memo | (Nmbr)3, PhoneIndex(Phone)8, IMSIIndex(IMSI)8, ReqIndex(Request)8"},
};

class SharedTablesSchema : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override { QUILLMAR_NEED_STORE(store_); }
  TestStore store_{GetParam()};
};

TEST_P(SharedTablesSchema, EmptyDirectoryGetsAllSixAndASecondStartChangesNothing) {
  SharedTables tables(store_.Connection());
  tables.CreateMissingTables(store_.Dir());
  for (auto it = kCatalogue.cbegin(); it != kCatalogue.cend(); ++it)
    EXPECT_EQ(Render(platform::ReadTableDefinition(store_.db(), it.key())).toStdString(), it.value().toStdString());
  if (GetParam() == Engine::Sqlite) {
    for (const char* file : {"Log.db", "Users.db", "Receive.db", "Send.db", "Manage.db", "Response.db"}) {
      EXPECT_TRUE(QFile::exists(QDir(store_.Dir()).filePath(file))) << file;
    }
  }

  tables.OpenTables(store_.Dir());
  tables.AppendLogRow({QDate(2024, 1, 2), QTime(3, 4, 5), "+79010000001", 256, 1, "text", "FTP"});
  tables.UserTable().Append({{"Phone", "+79010000001"}, {"IMSI", "250010000000001"}, {"Manage", true}});
  tables.CloseTables();

  tables.OpenTables(store_.Dir());
  for (auto it = kCatalogue.cbegin(); it != kCatalogue.cend(); ++it)
    EXPECT_EQ(Render(platform::ReadTableDefinition(store_.db(), it.key())).toStdString(), it.value().toStdString());
  EXPECT_EQ(tables.LogTable().RecordCount(), 1);
  EXPECT_EQ(tables.LogTable().Value("Port").toInt(), 256);
  EXPECT_EQ(tables.LogTable().Value("DateEvent"), QVariant(QDate(2024, 1, 2)));
  EXPECT_EQ(tables.UserTable().RecordCount(), 1);
}

TEST_P(SharedTablesSchema, ExistingUsersIsKeptWhateverItsStructure) {
  // A Users table of another make, with a row.
  const platform::TableDef foreign{
      "Users",
      {{"Phone", FieldType::Alpha, 20}, {"Remark", FieldType::Memo, 240}},
      {{QString(), "Phone", 3}}};
  {
    platform::Table users(store_.db(), foreign);
    users.Create();
    users.Open();
    users.Append({{"Phone", "+79010000001"}, {"Remark", "kept"}});
  }
  SharedTables tables(store_.Connection());
  tables.OpenTables(store_.Dir());
  platform::TableDef expectedUsers = foreign;
  expectedUsers.fields[1].size = 0;
  EXPECT_EQ(platform::ReadTableDefinition(store_.db(), "Users"), expectedUsers);
  for (const char* name : {"Log", "Receive", "Send", "Manage", "Response"})
    EXPECT_EQ(Render(platform::ReadTableDefinition(store_.db(), name)).toStdString(), kCatalogue[name].toStdString());
  EXPECT_EQ(tables.UserTable().RecordCount(), 1);
  // A field the stored table lacks fails where it is read.
  EXPECT_THROW(tables.UserTable().Value("IMSI"), platform::TableError);
  EXPECT_THROW(tables.GetIMSIByPhone("+79010000001"), platform::TableError);
}

INSTANTIATE_TEST_SUITE_P(SharedTables, SharedTablesSchema, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         platform::testing::EngineName);

}  // namespace
}  // namespace core
