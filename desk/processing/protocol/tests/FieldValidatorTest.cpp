// What an operator may type into a field, with the reason when not.
#include "desk/processing/protocol/FieldValidator.h"
#include "ProtocolTestValues.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace protocol {
namespace {

const FieldSpec& Field(const char16_t* group, int index, int position) {
  return Group(group).Entry(index)->fields[position - 1];
}

QString Reason(const char16_t* text) { return QString::fromUtf16(text); }

TEST(FieldValidator, TableOfValues) {
  const QString range24 = u"Значение вне диапазона 0..24 !!!"_s;
  const QString forbidden = Reason(kForbiddenCharText);
  const QString printable = Reason(kNotPrintableText);
  const QString phone = Reason(kBadPhoneText);
  const struct {
    const char* name;
    const FieldSpec& field;
    FieldValue value;
    QString problem;
  } cases[] = {
      {"restart hour at the low end", Field(u"DeviceConfig", -1, 5), qint64{0}, {}},
      {"restart hour 24 means none", Field(u"DeviceConfig", -1, 5), qint64{24}, {}},
      {"restart hour 25", Field(u"DeviceConfig", -1, 5), qint64{25}, range24},
      {"restart hour -1", Field(u"DeviceConfig", -1, 5), qint64{-1}, range24},
      {"GPS poll time 0", Field(u"GpsConfig", -1, 2), qint64{0}, u"Значение вне диапазона 1..255 !!!"_s},
      {"GPS poll time 255", Field(u"GpsConfig", -1, 2), qint64{255}, {}},
      {"pause 4 s", Field(u"GsmConfig", -1, 7), qint64{4}, u"Значение вне диапазона 5..14 !!!"_s},
      {"FTP port 65535", Field(u"FtpConfig", -1, 1), qint64{65535}, {}},
      {"FTP port 65536", Field(u"FtpConfig", -1, 1), qint64{65536}, u"Значение вне диапазона 0..65535 !!!"_s},
      {"installation cell 100000", Field(u"FirmwareUpdate", -1, 2), qint64{100000}, {}},
      {"installation cell 100001", Field(u"FirmwareUpdate", -1, 2), qint64{100001},
       u"Значение вне диапазона 0..100000 !!!"_s},
      {"sound item 3 of three", Field(u"DeviceConfig", -1, 2), qint64{3}, u"Значение вне диапазона 0..2 !!!"_s},
      {"line directions 15", Field(u"DeviceConfig", -1, 1), qint64{15}, {}},
      {"line directions 16", Field(u"DeviceConfig", -1, 1), qint64{16}, u"Значение вне диапазона 0..15 !!!"_s},
      {"relay byte 255", Field(u"InputReaction", 0, 2), qint64{255}, {}},
      {"reaction mask 32", Field(u"InputReaction", 0, 3), qint64{32}, u"Значение вне диапазона 0..31 !!!"_s},
      {"a flag of 2", Field(u"DeviceConfig", -1, 4), qint64{2}, u"Значение вне диапазона 0..1 !!!"_s},
      {"a text in a number", Field(u"DeviceConfig", -1, 5), u"3"_s, Reason(kNotNumberText)},
      {"a number in a text", Field(u"FtpConfig", -1, 4), qint64{3}, Reason(kNotTextText)},
      {"no value", Field(u"DeviceConfig", -1, 5), FieldValue{}, Reason(kNoValueText)},
      {"an optional field left out", Field(u"OutputLines", 0, 3), FieldValue{}, {}},
      {"the always-empty field empty", Field(u"DeviceConfig", -1, 3), FieldValue{}, {}},
      {"the always-empty field set", Field(u"DeviceConfig", -1, 3), qint64{1}, Reason(kNotEmptyText)},
      {"a host name", Field(u"FtpConfig", -1, 4), u"ftp.example.org"_s, {}},
      {"a Russian text", Field(u"AlarmTexts", 0, 1), u"Тревога 1"_s, {}},
      {"an empty text", Field(u"FtpConfig", -1, 6), QString(), {}},
      {"a comma", Field(u"FtpConfig", -1, 6), u"pass,word"_s, forbidden},
      {"a quote", Field(u"FtpConfig", -1, 6), u"pass\"word"_s, forbidden},
      {"a hash", Field(u"FtpConfig", -1, 7), u"DATA#1"_s, forbidden},
      {"a carriage return", Field(u"FtpConfig", -1, 7), u"DATA\r"_s, printable},
      {"a line feed", Field(u"GprsConfig", -1, 2), u"apn\n"_s, printable},
      {"a NUL", Field(u"GprsConfig", -1, 3), QString(QChar(u'\0')), printable},
      {"a tab", Field(u"GprsConfig", -1, 3), u"a\tb"_s, printable},
      {"GSM user of 64", Field(u"GsmConfig", -1, 4), QString(64, u'u'), {}},
      {"GSM user of 65", Field(u"GsmConfig", -1, 4), QString(65, u'u'), u"Длина текста больше допустимой (64) !!!"_s},
      {"alarm text of 10", Field(u"AlarmTexts", 1, 4), u"*MESSAGE10"_s, {}},
      {"alarm text of 11", Field(u"AlarmTexts", 1, 4), u"*MESSAGE100"_s, u"Длина текста больше допустимой (10) !!!"_s},
      {"dial number with its #", Field(u"GsmConfig", -1, 2), u"*99***1#"_s, {}},
      {"dial number with a comma", Field(u"GsmConfig", -1, 3), u"*99,1#"_s, Reason(kBadDialNumberText)},
      {"dial number with a letter", Field(u"GsmConfig", -1, 3), u"*99a#"_s, Reason(kBadDialNumberText)},
      {"thirteen zeros", Field(u"PhoneLists", 0, 1), u"0000000000000"_s, {}},
      {"a listed phone with +", Field(u"PhoneLists", 2, 8), u"+790000000001"_s, {}},
      {"an empty listed phone", Field(u"PhoneLists", 5, 1), QString(), {}},
      {"a listed phone of 14", Field(u"PhoneLists", 1, 1), u"+7900000000012"_s, u"Длина текста больше допустимой (13) !!!"_s},
      {"a lone +", Field(u"PhoneLists", 1, 1), u"+"_s, phone},
      {"a listed phone with a letter", Field(u"PhoneLists", 1, 1), u"790000O00001"_s, phone},
      {"a + inside a listed phone", Field(u"PhoneLists", 1, 1), u"79+0000001"_s, phone},
      {"a phone to call", Field(u"WorkModes", 3, 2), u"+790000000001"_s, {}},
      {"no phone to call: the unit calls back", Field(u"WorkModes", 4, 2), QString(), {}},
      {"a phone to call without +", Field(u"WorkModes", 3, 2), u"7900000000012"_s, phone},
      {"a phone to call one digit short", Field(u"WorkModes", 3, 2), u"+79000000001"_s, phone},
      {"a phone to call with a letter", Field(u"WorkModes", 4, 2), u"+79000000000x"_s, phone},
      {"data type A", Field(u"FtpConfig", -1, 3), u"A"_s, {}},
      {"data type I", Field(u"FtpConfig", -1, 3), u"I"_s, {}},
      {"data type a", Field(u"FtpConfig", -1, 3), u"a"_s, u"Недопустимое значение a !!!"_s},
  };
  for (const auto& c : cases) EXPECT_EQ(FieldProblem(c.field, c.value), c.problem) << c.name;
}

TEST(FieldValidator, ModemCommandsKeepTheirCommasButNoQuote) {
  EXPECT_EQ(TextProblem(u"AT+CNMI=1,2,0,1,1"_s, TextForm::ModemCommand), QString());
  EXPECT_EQ(TextProblem(u"AT+CUSD=1,*100#"_s, TextForm::ModemCommand), QString());
  EXPECT_EQ(TextProblem(u"AT+COPS=\"x\""_s, TextForm::ModemCommand), Reason(kQuoteCharText));
  EXPECT_EQ(TextProblem(u"AT\r"_s, TextForm::ModemCommand), Reason(kNotPrintableText));
}

}  // namespace
}  // namespace protocol
