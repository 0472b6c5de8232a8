// Command texts built from the table, byte for byte against the texts the
// units take, and every group's write read back by the answer decoder in both
// of its forms.
#include "desk/processing/protocol/AnswerDecoder.h"
#include "desk/processing/protocol/GroupCommands.h"
#include "ProtocolTestValues.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace protocol {
namespace {

CommandText Write(const char16_t* group, int index = -1) { return WriteCommand(Defaults(group, index)); }
CommandText Read(const char16_t* group, int index = -1) { return ReadCommand(Group(group), index); }

QString Phones(int count, const QString& phone) {
  QStringList quoted;
  for (int i = 0; i < count; ++i) quoted.append(u'"' + phone + u'"');
  return quoted.join(u',');
}

struct Golden {
  const char* name;
  CommandText built;
  QString expected;
};

TEST(GroupCommands, GoldenTextsOfTheUnitCommands) {
  const Golden cases[] = {
      {"mode dialog write of the defaults: groups 1, 3, 4, 2 in one text",
       JoinCommands({Write(u"DeviceConfig"), Write(u"VoiceConfig"), Write(u"NetworkConfig"), Write(u"GpsConfig")}),
       u"#1#02#00#1,3,2,,0,0,12,0#1#02#00#3,1#1#02#00#4,2,1,0,0#1#02#00#2,0,15,0,1,0"_s},
      {"mode dialog read",
       JoinCommands({Read(u"DeviceConfig"), Read(u"VoiceConfig"), Read(u"NetworkConfig"), Read(u"GpsConfig")}),
       u"#1#02#00#1#1#02#00#3#1#02#00#4#1#02#00#2"_s},
      {"two commands in one text", JoinCommands({Write(u"DeviceConfig"), Write(u"VoiceConfig")}),
       u"#1#02#00#1,3,2,,0,0,12,0#1#02#00#3,1"_s},
      {"GSM defaults: two empty quoted texts before the redials", Write(u"GsmConfig"),
       u"#1#02#00#6,1,\"*99***1#\",\"*99#\",\"\",\"\",5,5,1"_s},
      {"levels dialog write of the defaults",
       JoinCommands({Write(u"InputLevels", 0), Write(u"InputReaction", 0), Write(u"InputReaction", 1),
                     Write(u"InputReaction", 2), Write(u"InputReaction", 3)}),
       u"#1#02#00#40,0,0,10,60#1#02#00#42,0,3,0,19#1#02#00#42,1,3,0,19#1#02#00#42,2,3,0,0#1#02#00#42,3,3,0,0"_s},
      {"levels dialog read",
       JoinCommands({Read(u"InputLevels", 0), Read(u"InputReaction", 0), Read(u"InputReaction", 1),
                     Read(u"InputReaction", 2), Read(u"InputReaction", 3)}),
       u"#1#02#00#41,0#1#02#00#43,0#1#02#00#43,1#1#02#00#43,2#1#02#00#43,3"_s},
      {"SMS abonents' phones at their defaults", Write(u"PhoneLists", 0),
       u"#1#02#00#48,0,"_s + Phones(8, u"0000000000000"_s)},
      {"listen-in phone list read", Read(u"PhoneLists", 5), u"#1#02#00#49,5"_s},
      {"alarm texts for one abonent", Write(u"AlarmTexts", 2),
       u"#1#02#00#50,2,\"*ALERT1\",\"*ALERT2\",\"*ALERT3\",\"*ALERT4\""_s},
      {"firmware update order with the defaults", Write(u"FirmwareUpdate"),
       u"#1#02#00#27,1,77,1,1,0,\"qmupdate\",\"/UPDATE\""_s},
      {"line 2 on for 30 minutes, line 4 off",
       JoinCommands({WriteCommand(OutputLineValues(1, true, 1, 30)), WriteCommand(OutputLineValues(3, false, 1, 30))}),
       u"#1#02#00#44,1,1,1,30#1#02#00#44,3,0"_s},
      {"line 1 on with time 0: no unit, no time", WriteCommand(OutputLineValues(0, true, 1, 0)), u"#1#02#00#44,0,1"_s},
      {"only the GPS class, abonents SMS ticked", WriteCommand(Values(u"ClassRecipients", 4, {qint64{2}})),
       u"#1#02#00#46,4,2"_s},
      {"direct connection off", WriteCommand(WorkModeValues(3, false, u"+790000000001"_s)), u"#1#02#00#56,3,0"_s},
      {"direct connection on with a phone", WriteCommand(WorkModeValues(3, true, u"+790000000001"_s)),
       u"#1#02#00#56,3,1,\"+790000000001\""_s},
      {"direct connection on without a phone", WriteCommand(WorkModeValues(3, true)), u"#1#02#00#56,3,1"_s},
      {"GPS accompaniment takes no phone", WriteCommand(WorkModeValues(0, true, u"+790000000001"_s)),
       u"#1#02#00#56,0,1"_s},
      {"work modes read",
       JoinCommands({Read(u"WorkModes", 0), Read(u"WorkModes", 1), Read(u"WorkModes", 2), Read(u"WorkModes", 3),
                     Read(u"WorkModes", 4)}),
       u"#1#02#00#57,0#1#02#00#57,1#1#02#00#57,2#1#02#00#57,3#1#02#00#57,4"_s},
  };
  for (const Golden& c : cases) {
    EXPECT_TRUE(c.built.ok()) << c.name << ": " << c.built.error.toStdString();
    EXPECT_EQ(c.built.text, c.expected) << c.name;
  }
}

TEST(GroupCommands, GoldenTextsOfTheCable) {
  const auto programmer = [](const char16_t* group, int index = -1) { return Defaults(group, index, Side::Programmer); };
  const Golden cases[] = {
      {"write all begins with the device group", CableWriteCommand(programmer(u"DeviceConfig")),
       u"AT_DEVCFG=3,2,,0,0,12,0\r"_s},
      {"first line of a settings file", ReplyLine(programmer(u"DeviceConfig")), u"_DEVCFG: 3,2,,0,0,12,0"_s},
      {"voice line of a settings file", ReplyLine(programmer(u"VoiceConfig")), u"_VCECFG: 1"_s},
      {"levels line of a settings file", ReplyLine(programmer(u"InputLevels", 0)), u"_GETLV: 0,0,10,60"_s},
      {"FTP folder of Programmer", CableWriteCommand(programmer(u"FtpConfig")),
       u"AT_FTPCFG=6000,0,\"A\",\"\",\"quillmar\",\"mervalto\",\"/DATA\"\r"_s},
      {"class recipients of Programmer", CableWriteCommand(programmer(u"ClassRecipients", 0)), u"AT_SETRC=0,7\r"_s},
      {"voice phones", CableWriteCommand(programmer(u"PhoneLists", 3)),
       u"AT_SETPH=3,"_s + Phones(4, u"0000000000000"_s) + u'\r'},
  };
  for (const Golden& c : cases) {
    EXPECT_TRUE(c.built.ok()) << c.name << ": " << c.built.error.toStdString();
    EXPECT_EQ(c.built.text, c.expected) << c.name;
  }
}

TEST(GroupCommands, CompleteConfigurationIsQueriedInItsFixedOrder) {
  QStringList queries;
  for (const ConfigurationPart& part : CompleteConfiguration()) {
    const CommandText query = CableReadCommand(*part.group, part.index);
    ASSERT_TRUE(query.ok()) << query.error.toStdString();
    queries.append(query.text);
  }
  QStringList expected = {u"AT_DEVCFG?\r"_s, u"AT_GPSCFG?\r"_s,  u"AT_VCECFG?\r"_s, u"AT_NETCFG?\r"_s,
                          u"AT_GPRSCFG?\r"_s, u"AT_GSMCFG?\r"_s, u"AT_FTPCFG?\r"_s};
  for (int k = 0; k <= 5; ++k) expected.append(u"AT_GETPH=%1\r"_s.arg(k));
  expected.append(u"AT_GETLV=0\r"_s);
  for (int k = 0; k <= 3; ++k) expected.append(u"AT_GETLP=%1\r"_s.arg(k));
  for (int k = 0; k <= 2; ++k) expected.append(u"AT_GETMS=%1\r"_s.arg(k));
  for (int k = 0; k <= 4; ++k) expected.append(u"AT_GETRC=%1\r"_s.arg(k));
  EXPECT_EQ(queries, expected);
}

// A value for field i that no other field of the entry has, so that a field
// written or read in the wrong place shows.
FieldValue Distinct(const FieldSpec& f, int i) {
  switch (f.kind) {
    case FieldKind::Empty:
      return std::monostate{};
    case FieldKind::Letter:
      return f.letters.last();
    case FieldKind::Text:
      switch (f.form) {
        case TextForm::ListPhone: return u"+7900000000%1"_s.arg(i, 2, 10, QChar(u'0'));
        case TextForm::CallPhone: return u"+7900000000%1"_s.arg(i, 2, 10, QChar(u'0'));
        case TextForm::DialNumber: return u"*99*%1#"_s.arg(i);
        default: return u"Текст %1/x"_s.arg(i).left(f.maxLength ? f.maxLength : 100);
      }
    default:
      return qMax(f.min, f.max - i);
  }
}

// Every group entry written as the unit takes it and as the cable reply gives
// it, then decoded: the same fields come back, the always-empty one as none.
TEST(GroupCommands, EveryGroupComesBackThroughTheDecoderInBothForms) {
  const DeploymentDefaults deployment = BuiltInDeploymentDefaults();
  int checked = 0;
  for (const GroupSpec& g : ParameterGroups()) {
    for (const EntrySpec& entry : g.entries) {
      GroupValues distinct{&g, entry.index, {}};
      for (qsizetype i = 0; i < entry.fields.size(); ++i)
        distinct.fields.append(Distinct(entry.fields[i], static_cast<int>(i)));
      QList<GroupValues> samples = {distinct};
      for (Side side : {Side::Desk, Side::Programmer}) {
        GroupValues defaults = DefaultValues(g, entry.index, side, deployment);
        bool complete = true;
        for (qsizetype i = 0; i < defaults.fields.size(); ++i)
          complete &= entry.fields[i].kind == FieldKind::Empty ||
                      !std::holds_alternative<std::monostate>(defaults.fields[i]);
        if (complete) samples.append(defaults);
      }
      for (const GroupValues& values : samples) {
        SCOPED_TRACE(u"%1 k=%2: %3"_s.arg(g.name).arg(entry.index).arg(Show(values.fields)).toStdString());
        const CommandText write = WriteCommand(values);
        ASSERT_TRUE(write.ok()) << write.error.toStdString();
        if (g.answerCode == 0) continue;
        // The answer carries the write's fields after the answer code.
        const QString header = QString::fromUtf16(kCommandHeader) + QString::number(g.writeCode);
        ASSERT_TRUE(write.text.startsWith(header));
        const QString payload = QString::number(g.answerCode) + write.text.mid(header.size());
        QList<Answer> answers = {DecodeAnswer(payload)};
        if (!g.replyPrefix.isEmpty()) {
          const CommandText line = ReplyLine(values);
          ASSERT_TRUE(line.ok()) << line.error.toStdString();
          answers.append(DecodeCableReply(line.text));
        }
        for (const Answer& answer : answers) {
          ASSERT_TRUE(answer.ok()) << answer.error.toStdString();
          EXPECT_EQ(answer.group, &g);
          const auto* decoded = std::get_if<GroupValues>(&answer.value);
          ASSERT_NE(decoded, nullptr);
          EXPECT_EQ(decoded->index, entry.index);
          EXPECT_EQ(decoded->fields, values.fields) << Show(decoded->fields).toStdString();
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 0);
}

TEST(GroupCommands, NothingThatWouldShiftTheUnitsFieldsIsWritten) {
  const struct {
    const char* name;
    GroupValues values;
    QString error;
  } cases[] = {
      {"a comma in the FTP user", Values(u"FtpConfig", -1, {qint64{21}, qint64{0}, u"A"_s, u"h"_s, u"a,b"_s, u"p"_s, u"d"_s}),
       u"FtpConfig, поле 5: Текст не должен содержать символы \" , # !!!"_s},
      {"a quote in an alarm text", Values(u"AlarmTexts", 0, {u"a\"b"_s, u"b"_s, u"c"_s, u"d"_s}),
       u"AlarmTexts, поле 1: Текст не должен содержать символы \" , # !!!"_s},
      {"a line break in the access point", Values(u"GprsConfig", -1, {qint64{1}, u"apn\r\n"_s, u""_s, u""_s}),
       u"GprsConfig, поле 2: Текст должен состоять из печатных символов !!!"_s},
      {"restart hour 25", Values(u"DeviceConfig", -1, {qint64{3}, qint64{2}, {}, qint64{0}, qint64{25}, qint64{12}, qint64{0}}),
       u"DeviceConfig, поле 5: Значение вне диапазона 0..24 !!!"_s},
      {"a field missing", Values(u"VoiceConfig", -1, {}), u"VoiceConfig, поле 1: Значение не задано !!!"_s},
      {"a class left not set", Values(u"ClassRecipients", 0, {FieldValue{}}),
       u"ClassRecipients, поле 1: Значение не задано !!!"_s},
      {"a time without its unit", Values(u"OutputLines", 0, {qint64{1}, FieldValue{}, qint64{30}}),
       u"OutputLines, поле 2: Значение не задано !!!"_s},
      {"one field too many", Values(u"VoiceConfig", -1, {qint64{1}, qint64{1}}), u"VoiceConfig, поле 2: лишнее поле"_s},
      {"no list 6 of phones", Values(u"PhoneLists", 6, {}), u"PhoneLists: нет записи 6"_s},
      {"a text where a number goes", Values(u"VoiceConfig", -1, {u"1"_s}),
       u"VoiceConfig, поле 1: Ожидается целое число !!!"_s},
  };
  for (const auto& c : cases) {
    const CommandText sms = WriteCommand(c.values);
    EXPECT_EQ(sms.text, QString()) << c.name;
    EXPECT_EQ(sms.error, c.error) << c.name;
    EXPECT_EQ(JoinCommands({Write(u"VoiceConfig"), sms}).error, c.error) << c.name;
    if (!c.values.group->cableWrite.isEmpty()) { EXPECT_EQ(CableWriteCommand(c.values).error, c.error) << c.name; }
  }
  EXPECT_FALSE(ReadCommand(Group(u"FirmwareUpdate")).ok());
  EXPECT_FALSE(CableReadCommand(Group(u"OutputLines"), 0).ok());
}

}  // namespace
}  // namespace protocol
