// Answers as the units send them (COMMAND payloads and cable reply lines),
// decoded into typed fields: what the windows and Programmer's pages are
// filled from.
#include "desk/processing/protocol/AnswerDecoder.h"
#include "desk/processing/protocol/ReplySplit.h"
#include "ProtocolTestValues.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace protocol {
namespace {

const FieldValue None{};
FieldValue N(qint64 n) { return n; }
FieldValue T(const char16_t* text) { return QString::fromUtf16(text); }

struct GroupCase {
  const char* name;
  QString answer;  // a payload, or a cable line when it starts with "_"
  const char16_t* group;
  int index;
  QList<FieldValue> fields;
};

Answer Decode(const QString& text) { return text.startsWith(u'_') ? DecodeCableReply(text) : DecodeAnswer(text); }

TEST(AnswerDecoder, GroupAnswersGiveTheFieldsTheyCarry) {
  const QString phone1 = u"+790000000001"_s;
  const GroupCase cases[] = {
      {"device answer; the update flag is never read", u"1,5,0,,1,3,24,1"_s, u"DeviceConfig", -1,
       {N(5), N(0), None, N(1), N(3), N(24), N(1)}},
      {"device reply on the cable; a set update flag is not read either", u"_DEVCFG: 5,0,1,1,24,3,1"_s,
       u"DeviceConfig", -1, {N(5), N(0), None, N(1), N(24), N(3), N(1)}},
      {"FTP answer with the data type I", u"7,21,1,I,host,u,p,/in"_s, u"FtpConfig", -1,
       {N(21), N(1), T(u"I"), T(u"host"), T(u"u"), T(u"p"), T(u"/in")}},
      {"GPS reply with empty numbers: none, not zero", u"_GPSCFG: 1,,2,,1"_s, u"GpsConfig", -1,
       {N(1), None, N(2), None, N(1)}},
      {"fewer fields than the layout", u"2,1,15"_s, u"GpsConfig", -1, {N(1), N(15)}},
      {"more fields than the layout", u"3,2,7,8"_s, u"VoiceConfig", -1, {N(2)}},
      {"a trailing comma is one more empty field", u"3,2,"_s, u"VoiceConfig", -1, {N(2)}},
      {"quoted dial numbers keep their #", u"6,1,\"*99***1#\",\"*99#\",\"\",\"\",5,5,1"_s, u"GsmConfig", -1,
       {N(1), T(u"*99***1#"), T(u"*99#"), T(u""), T(u""), N(5), N(5), N(1)}},
      {"a quoted comma stays in its text", u"51,1,\"A,B\",\"C\",\"D\",\"E\""_s, u"AlarmTexts", 1,
       {T(u"A,B"), T(u"C"), T(u"D"), T(u"E")}},
      {"reaction of input 2", u"_GETLP: 1,5,129,3"_s, u"InputReaction", 1, {N(5), N(129), N(3)}},
      {"base station phones, the second empty",
       u"_GETPH: 2,\"+790000000001\",\"\",\"3\",\"4\",\"5\",\"6\",\"7\",\"+790000000008\""_s, u"PhoneLists", 2,
       {QString(phone1), T(u""), T(u"3"), T(u"4"), T(u"5"), T(u"6"), T(u"7"), T(u"+790000000008")}},
      {"an output line answers with k and f1 only", u"45,2,1"_s, u"OutputLines", 2, {N(1)}},
      {"a work mode answers with k and f1 only", u"57,4,0"_s, u"WorkModes", 4, {N(0)}},
      {"levels for a list that does not exist: the group, no fields", u"41,1,15,10,60"_s, u"InputLevels", 1, {}},
      {"class 7 on the cable: nothing to fill", u"_GETRC: 7,1"_s, u"ClassRecipients", 7, {}},
      {"leading zeros are still decimal", u"04,02,1"_s, u"NetworkConfig", -1, {N(2), N(1)}},
  };
  for (const GroupCase& c : cases) {
    const Answer answer = Decode(c.answer);
    ASSERT_TRUE(answer.ok()) << c.name << ": " << answer.error.toStdString();
    EXPECT_EQ(answer.group, &Group(c.group)) << c.name;
    const auto* values = std::get_if<GroupValues>(&answer.value);
    ASSERT_NE(values, nullptr) << c.name;
    EXPECT_EQ(values->index, c.index) << c.name;
    EXPECT_EQ(values->fields, c.fields) << c.name << ": " << Show(values->fields).toStdString();
  }
}

TEST(AnswerDecoder, AnswersThatCannotBeTakenSayWhy) {
  const struct {
    const char* name;
    QString answer;
    QString error;
  } cases[] = {
      {"a letter in a number", u"2,1,x5,0"_s, u"GpsConfig, поле 2: не число \"x5\""_s},
      {"a sign in a number", u"1,-3"_s, u"DeviceConfig, поле 1: не число \"-3\""_s},
      {"a blank before a number", u"_NETCFG: 1, 2"_s, u"NetworkConfig, поле 2: не число \" 2\""_s},
      {"a list index that is no number", u"49,x,\"1\""_s, u"PhoneLists, поле 1: не число \"x\""_s},
      {"an empty list index", u"_GETMS: ,\"a\""_s, u"AlarmTexts, поле 1: не число \"\""_s},
      {"a code that is no number", u"x1,2"_s, u"код, поле 0: не число \"x1\""_s},
      {"an unknown code", u"99,1"_s, QString::fromUtf16(kUnknownAnswerText)},
      {"a write code is no answer", u"40,0,1,2,3"_s, QString::fromUtf16(kUnknownAnswerText)},
      {"the empty payload", QString(), QString::fromUtf16(kUnknownAnswerText)},
      {"an unknown reply", u"_ABC: 1"_s, QString::fromUtf16(kUnknownAnswerText)},
      {"the last coordinate is not a group answer", u"_ECD: 1,xyz"_s, QString::fromUtf16(kUnknownAnswerText)},
      {"a quote left open", u"5,1,\"internet,2"_s, QString::fromUtf16(kOpenQuoteText)},
      {"a quote left open on the cable", u"_GPRSCFG: 1,\"internet"_s, QString::fromUtf16(kReplyFrameErrorText)},
      {"a huge number", u"7,1234567890123456789"_s, u"FtpConfig, поле 1: не число \"1234567890123456789\""_s},
  };
  for (const auto& c : cases) {
    const Answer answer = Decode(c.answer);
    EXPECT_EQ(answer.error, c.error) << c.name;
    EXPECT_TRUE(std::holds_alternative<std::monostate>(answer.value)) << c.name;
  }
}

TEST(AnswerDecoder, AMessageWithQuotedSeparatorsKeepsItsGroupWhole) {
  // The frames of the whole message, then the payload, as the desk gets it.
  const QString message = u"#1#02#01#6,1,\"*99***1#\",\"*99#\",\"a,b\",\"\",5,5,1#2#02#01#3,2"_s;
  const SplitResult frames = SplitUnitFrames(message);
  ASSERT_EQ(frames.parts.size(), 8);
  const Answer gsm = DecodeAnswer(frames.parts[3]);
  ASSERT_TRUE(gsm.ok()) << gsm.error.toStdString();
  EXPECT_EQ(std::get<GroupValues>(gsm.value).fields,
            (QList<FieldValue>{N(1), T(u"*99***1#"), T(u"*99#"), T(u"a,b"), T(u""), N(5), N(5), N(1)}));
  const Answer voice = DecodeAnswer(frames.parts[7]);
  EXPECT_EQ(std::get<GroupValues>(voice.value).fields, QList<FieldValue>{N(2)});
}

TEST(AnswerDecoder, HourCellListsInBothForms) {
  const struct {
    const char* name;
    QString answer;
    qint64 index;
    qint64 count;
    QStringList codes;
    QList<qint64> sizes;
  } cases[] = {
      {"two cells", u"53,0,2,1120512,40,1120513,12"_s, 0, 2, {u"1120512"_s, u"1120513"_s}, {40, 12}},
      {"no cell", u"53,0,0"_s, 0, 0, {}, {}},
      {"fewer pairs than counted", u"53,0,3,1120512,40"_s, 0, 3, {u"1120512"_s}, {40}},
      {"more pairs than counted", u"53,0,1,1120512,40,1120513,12"_s, 0, 1, {u"1120512"_s}, {40}},
      {"a read of coordinates is no list", u"53,1,1120512,3"_s, 1, 0, {}, {}},
      {"the cable's list", u"_GETSG: 0,1,1120514,7"_s, 0, 1, {u"1120514"_s}, {7}},
  };
  for (const auto& c : cases) {
    const Answer answer = Decode(c.answer);
    ASSERT_TRUE(answer.ok()) << c.name << ": " << answer.error.toStdString();
    const auto& cells = std::get<HourCellAnswer>(answer.value);
    EXPECT_EQ(cells.index, c.index) << c.name;
    EXPECT_EQ(cells.count, c.count) << c.name;
    QStringList codes;
    QList<qint64> sizes;
    for (const HourCell& cell : cells.cells) {
      codes.append(cell.code);
      sizes.append(cell.size);
    }
    EXPECT_EQ(codes, c.codes) << c.name;
    EXPECT_EQ(sizes, c.sizes) << c.name;
  }
  EXPECT_EQ(Decode(u"53,0,1,11205,40"_s).error, u"HourCells, поле 3: неверный код ячейки"_s);
  EXPECT_EQ(Decode(u"53,0,1,1120512,4x"_s).error, u"HourCells, поле 4: не число \"4x\""_s);
  EXPECT_EQ(Decode(u"53,0,n"_s).error, u"HourCells, поле 2: не число \"n\""_s);
}

TEST(AnswerDecoder, ZoneInBothForms) {
  for (const QString& text :
       {u"55,5215.1860,N,01324.7620,E,5210.0000,S,01320.0000,W"_s,
        u"55,\"5215.1860\",\"N\",\"01324.7620\",\"E\",\"5210.0000\",\"S\",\"01320.0000\",\"W\""_s,
        u"_GETZN: \"5215.1860\",\"N\",\"01324.7620\",\"E\",\"5210.0000\",\"S\",\"01320.0000\",\"W\""_s}) {
    const Answer answer = Decode(text);
    ASSERT_TRUE(answer.ok()) << answer.error.toStdString();
    EXPECT_EQ(std::get<ZoneFields>(answer.value).Texts(),
              (QStringList{u"5215.1860"_s, u"N"_s, u"01324.7620"_s, u"E"_s, u"5210.0000"_s, u"S"_s, u"01320.0000"_s,
                           u"W"_s}));
  }
  EXPECT_EQ(Decode(u"55,5215.1860,N,01324.7620,E"_s).error, u"ControlZone: полей 4 из 8"_s);
  EXPECT_EQ(Decode(u"55,5215.1860,X,01324.7620,E,5210.0000,S,01320.0000,W"_s).error,
            u"ControlZone, поле 2: неверное полушарие"_s);
  EXPECT_EQ(Decode(u"55,5215.1860,N,013x4.7620,E,5210.0000,S,01320.0000,W"_s).error,
            u"ControlZone, поле 3: неверная долгота"_s);
}

TEST(AnswerDecoder, InformationAnswersByTheirItem) {
  const Answer gps = Decode(u"28,1,010203,040506,5215.1860,N,01324.7620,E,120,A,1,7,180,10.0,9"_s);
  ASSERT_TRUE(gps.ok()) << gps.error.toStdString();
  const auto& info = std::get<InfoAnswer>(gps.value);
  ASSERT_NE(info.layout, nullptr);
  EXPECT_EQ(info.layout->window, u"TInfoGPSForm"_s);
  EXPECT_EQ(info.fields.size(), 13);
  EXPECT_EQ(info.layout->fields[11].label, u"SpeedLabel"_s);
  EXPECT_EQ(info.fields[11], u"10.0"_s);
  EXPECT_EQ(info.fields[6], u"120"_s);

  const Answer device = Decode(u"28,0,125,4123"_s);
  const auto& power = std::get<InfoAnswer>(device.value);
  EXPECT_EQ(power.layout->window, u"TInfoDeviceForm"_s);
  EXPECT_EQ(power.fields, (QStringList{u"125"_s, u"4123"_s}));

  EXPECT_EQ(std::get<InfoAnswer>(Decode(u"28,3,1,2,3"_s).value).fields, QStringList());
  EXPECT_EQ(std::get<InfoAnswer>(Decode(u"28,4,12,3"_s).value).layout->window, u"TInfoSendMessageForm"_s);
  EXPECT_EQ(std::get<InfoAnswer>(Decode(u"28,9,1"_s).value).layout, nullptr);
  EXPECT_EQ(Decode(u"28,0,125,4123,3300,25,x"_s).error, u"InfoRequest, поле 6: не число \"x\""_s);
  EXPECT_EQ(Decode(u"28,1,1,2,3,4,5,6,7,8,9,10,11,1.2.3"_s).error, u"InfoRequest, поле 13: не число \"1.2.3\""_s);
  EXPECT_TRUE(Decode(u"28,1,1,2,3,4,5,6,7,8,,10,11,"_s).ok()) << "empty flags and speeds are taken as they are";
}

TEST(AnswerDecoder, SoftwareVersionInBothForms) {
  const Answer sms = Decode(u"30,0,3.14"_s);
  ASSERT_TRUE(sms.ok());
  EXPECT_EQ(std::get<VersionAnswer>(sms.value).item, 0);
  EXPECT_EQ(std::get<VersionAnswer>(sms.value).text, u"3.14"_s);
  const Answer cable = Decode(u"_VER: 1,\"Jan 01 2005, 12:00\""_s);
  ASSERT_TRUE(cable.ok());
  EXPECT_EQ(std::get<VersionAnswer>(cable.value).item, 1);
  EXPECT_EQ(std::get<VersionAnswer>(cable.value).text, u"Jan 01 2005, 12:00"_s);
}

}  // namespace
}  // namespace protocol
