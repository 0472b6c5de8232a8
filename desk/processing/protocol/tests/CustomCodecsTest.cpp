// The commands with codecs of their own: single commands, hour cells and the
// control zone.
#include "desk/processing/protocol/AnswerDecoder.h"
#include "desk/processing/protocol/ControlZone.h"
#include "desk/processing/protocol/HourCells.h"
#include "desk/processing/protocol/SingleCommands.h"
#include "ProtocolTestValues.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace protocol {
namespace {

struct Golden {
  const char* name;
  CommandText built;
  QString expected;
};

void ExpectGolden(const Golden& c) {
  EXPECT_TRUE(c.built.ok()) << c.name << ": " << c.built.error.toStdString();
  EXPECT_EQ(c.built.text, c.expected) << c.name;
}

CommandText Ok(const QString& text) { return {text, {}}; }

TEST(SingleCommands, GoldenTexts) {
  const Golden cases[] = {
      {"GPS power at its preselected item",
       SingleCommandText(SingleCommand::GpsPower, Spec(SingleCommand::GpsPower).initialItem), u"#1#02#00#20,1,2"_s},
      {"modem to sleep", SingleCommandText(SingleCommand::ModemPower, 1), u"#1#02#00#20,0,1"_s},
      {"modem restart", SingleCommandText(SingleCommand::ModemRestart, 0), u"#1#02#00#21,0,0"_s},
      {"GPS hot restart preselected",
       SingleCommandText(SingleCommand::GpsRestart, Spec(SingleCommand::GpsRestart).initialItem), u"#1#02#00#21,1,3"_s},
      {"password change", SingleCommandText(SingleCommand::Passwords, 1, {u"old"_s, u"new"_s}),
       u"#1#02#00#22,1,\"old\",\"new\""_s},
      {"password change with empty passwords", SingleCommandText(SingleCommand::Passwords, 0, {QString(), QString()}),
       u"#1#02#00#22,0,\"\",\"\""_s},
      {"command lock", SingleCommandText(SingleCommand::CommandLock, 2, {u"5830271946"_s}),
       u"#1#02#00#23,2,\"5830271946\""_s},
      {"information on sent messages", SingleCommandText(SingleCommand::Information, 4), u"#1#02#00#28,4"_s},
      {"build date", SingleCommandText(SingleCommand::SoftwareVersion, 1), u"#1#02#00#30,1"_s},
      {"last coordinate", Ok(LastCoordinateRead()), u"#1#02#00#24,1"_s},
      {"modem command", ModemCommandText(u"AT+CSQ"_s), u"#1#02#00#25,\"AT+CSQ\""_s},
      {"cable password change", CablePasswordCommand(0, u"5830271946"_s, u"1234"_s),
       u"AT_PAS=0,\"5830271946\",\"1234\"\r"_s},
      {"cable version", CableSoftwareVersionRead(0), u"AT_VER=0\r"_s},
      {"cable last coordinate", Ok(CableLastCoordinateRead()), u"AT_ECD=1\r"_s},
  };
  for (const Golden& c : cases) ExpectGolden(c);
}

TEST(SingleCommands, RefusedInputs) {
  const struct {
    const char* name;
    CommandText built;
  } cases[] = {
      {"an item past the list", SingleCommandText(SingleCommand::ModemRestart, 1)},
      {"a negative item", SingleCommandText(SingleCommand::Information, -1)},
      {"a password with a comma", SingleCommandText(SingleCommand::Passwords, 0, {u"a,b"_s, u"c"_s})},
      {"a lock password with a quote", SingleCommandText(SingleCommand::CommandLock, 1, {u"a\"b"_s})},
      {"a password missing", SingleCommandText(SingleCommand::Passwords, 0, {u"a"_s})},
      {"a cable password with a #", CablePasswordCommand(1, u"a#"_s, u"b"_s)},
      {"an empty modem command", ModemCommandText(QString())},
      {"a modem command with a quote", ModemCommandText(u"AT+CPBR=\"x\""_s)},
      {"a version item 2", CableSoftwareVersionRead(2)},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.built.ok()) << c.name;
    EXPECT_EQ(c.built.text, QString()) << c.name;
  }
}

TEST(HourCells, CommandsInBothForms) {
  const Golden cases[] = {
      {"list", Ok(CellListRead()), u"#1#02#00#53,0"_s},
      {"three cells from 1120512", CellsRead(u"1120512"_s, 3), u"#1#02#00#53,1,1120512,3"_s},
      {"clear", MemoryCommandText(MemoryCommand::ClearMemory), u"#1#02#00#52,0"_s},
      {"close a cell", MemoryCommandText(MemoryCommand::CloseCell, u"1120512"_s), u"#1#02#00#52,1,1120512"_s},
      {"delete a cell", MemoryCommandText(MemoryCommand::DeleteCell, u"1120513"_s), u"#1#02#00#52,2,1120513"_s},
      {"the code is not sent where no cell is named", MemoryCommandText(MemoryCommand::DeleteBadCells, u"1120512"_s),
       u"#1#02#00#52,3"_s},
      {"format", MemoryCommandText(MemoryCommand::FormatMemory), u"#1#02#00#52,4"_s},
      {"format and clear", MemoryCommandText(MemoryCommand::FormatAndClear), u"#1#02#00#52,5"_s},
      {"a write and the new list in one text",
       JoinCommands({MemoryCommandText(MemoryCommand::CloseCell, u"1120512"_s), Ok(CellListRead())}),
       u"#1#02#00#52,1,1120512#1#02#00#53,0"_s},
      {"cable list", Ok(CableCellListRead()), u"AT_GETSG=0\r"_s},
      {"cable coordinates", CableCellsRead(u"1120512"_s, 3), u"AT_GETSG=1,1120512,3\r"_s},
      {"cable close", CableMemoryCommand(MemoryCommand::CloseCell, u"1120512"_s), u"AT_SETSG=1,1120512\r"_s},
      {"cable format", CableMemoryCommand(MemoryCommand::FormatMemory), u"AT_SETSG=4\r"_s},
  };
  for (const Golden& c : cases) ExpectGolden(c);
  EXPECT_FALSE(CellsRead(u"112051"_s, 3).ok());
  EXPECT_FALSE(CellsRead(u"11205a2"_s, 3).ok());
  EXPECT_FALSE(CellsRead(u"1120512"_s, 0).ok());
  EXPECT_FALSE(MemoryCommandText(MemoryCommand::CloseCell).ok());
  EXPECT_FALSE(CableMemoryCommand(MemoryCommand::DeleteCell, u"1,2"_s).ok());
}

TEST(HourCells, CellCodesAsTheListShowsThem) {
  EXPECT_EQ(CellDateText(u"1120512"_s), u"05/12/01"_s);
  EXPECT_EQ(CellHourText(u"1120512"_s), u"12:00"_s);
  EXPECT_EQ(CellHourText(u"1120514"_s), u"14:00"_s);
  EXPECT_EQ(CellDateText(u"112051"_s), QString());
}

ZoneFields Berlin() {
  return {{u"5215.1860"_s, u"N"_s, u"01324.7620"_s, u"E"_s}, {u"5210.0000"_s, u"S"_s, u"01320.0000"_s, u"W"_s}};
}

TEST(ControlZone, WriteReadAndAnswer) {
  const QString fields =
      u"\"5215.1860\",\"N\",\"01324.7620\",\"E\",\"5210.0000\",\"S\",\"01320.0000\",\"W\""_s;
  ExpectGolden({"zone write", ZoneWrite(Berlin()), u"#1#02#00#54,"_s + fields});
  ExpectGolden({"cable zone write", CableZoneWrite(Berlin()), u"AT_SETZN="_s + fields + u'\r'});
  ExpectGolden({"zone read", Ok(ZoneRead()), u"#1#02#00#55,0"_s});
  ExpectGolden({"cable zone read", Ok(CableZoneRead()), u"AT_GETZN=0\r"_s});
  // The unit answers with what was written.
  const Answer answer = DecodeAnswer(u"55,"_s + fields);
  ASSERT_TRUE(answer.ok()) << answer.error.toStdString();
  EXPECT_EQ(std::get<ZoneFields>(answer.value).Texts(), Berlin().Texts());
}

TEST(ControlZone, OnlyTheWrittenFormLeaves) {
  const struct {
    const char* name;
    int field;  // 0-based among the eight
    QString text;
    QString error;
  } cases[] = {
      {"latitude with three degree digits", 0, u"05215.1860"_s, u"ControlZone, поле 1: неверная широта"_s},
      {"latitude with three decimals", 4, u"5210.000"_s, u"ControlZone, поле 5: неверная широта"_s},
      {"longitude with two degree digits", 2, u"1324.7620"_s, u"ControlZone, поле 3: неверная долгота"_s},
      {"a minus sign", 6, u"-1320.0000"_s, u"ControlZone, поле 7: неверная долгота"_s},
      {"a latitude hemisphere E", 1, u"E"_s, u"ControlZone, поле 2: неверное полушарие"_s},
      {"a lower-case hemisphere", 7, u"w"_s, u"ControlZone, поле 8: неверное полушарие"_s},
  };
  for (const auto& c : cases) {
    QStringList texts = Berlin().Texts();
    texts[c.field] = c.text;
    const ZoneFields zone{{texts[0], texts[1], texts[2], texts[3]}, {texts[4], texts[5], texts[6], texts[7]}};
    EXPECT_EQ(ZoneWrite(zone).error, c.error) << c.name;
    EXPECT_EQ(CableZoneWrite(zone).error, c.error) << c.name;
  }
}

}  // namespace
}  // namespace protocol
