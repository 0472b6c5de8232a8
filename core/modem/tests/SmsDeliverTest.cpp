#include "core/modem/SmsDeliver.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <optional>

namespace core::modem {
namespace {

// Octets of the hand-built PDUs below.
#define SCA_12 "0791835000000010"     // service centre: 7 octets, 0x91, +380500000001
#define SCA_NONE "00"                 // none: the modem's stored centre
#define OA_SYSTEM "0C91835010325476"  // 12 digits, 0x91: +380501234567
#define PID_DCS7 "0000"               // protocol 0, 7-bit default alphabet
#define SCTS "42305121035421"         // 2024-03-15 12:30:45, +12 quarters (UTC+3)
#define UD_UNIT "09A3D808261BC16023"  // 9 septets: #1#02#00#

struct DeliverCase {
  const char* source;
  const char* hex;
  std::optional<int> tpduLength;
  const char16_t* sender;  // expected when it decodes
  const char16_t* text;
  const char* error;       // part of the error, or null
};

const DeliverCase kCases[] = {
    // Published examples.
    {"tutorial 'SMS and the PDU format': hellohello, sender type 0xC8",
     "07917283010010F5040BC87238880900F10000993092516195800AE8329BFD4697D9EC37", std::nullopt,
     u"27838890001", u"hellohello", nullptr},
    {"GSM modem tutorial example 'How are you?'",
     "07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07", std::nullopt,
     u"+31641600986", u"How are you?", nullptr},
    // Hand-built: the form the service always read (8-octet centre, sender at
    // octet 9, length at 26, text from 27).
    {"system form: 8-octet centre, +380501234567", SCA_12 "04" OA_SYSTEM PID_DCS7 SCTS UD_UNIT, std::nullopt,
     u"+380501234567", u"#1#02#00#", nullptr},
    {"same without a service centre (fixed positions would misread it)", SCA_NONE "04" OA_SYSTEM PID_DCS7 SCTS UD_UNIT,
     std::nullopt, u"+380501234567", u"#1#02#00#", nullptr},
    {"same, centre field left out, TPDU length given", "04" OA_SYSTEM PID_DCS7 SCTS UD_UNIT, 27,
     u"+380501234567", u"#1#02#00#", nullptr},
    {"centre present, TPDU length given", SCA_12 "04" OA_SYSTEM PID_DCS7 SCTS UD_UNIT, 27,
     u"+380501234567", u"#1#02#00#", nullptr},
    {"national 10 digits, type 0x81", SCA_NONE "04" "0A815010325476" PID_DCS7 SCTS UD_UNIT, std::nullopt,
     u"0501234567", u"#1#02#00#", nullptr},
    {"national 11 digits 8..., odd with F", SCA_NONE "04" "0B810805214365F7" PID_DCS7 SCTS UD_UNIT, std::nullopt,
     u"80501234567", u"#1#02#00#", nullptr},
    {"alphanumeric sender Beeline: 13 semi-octets, 0xD0", SCA_12 "04" "0DD0C272999D769701" PID_DCS7 SCTS UD_UNIT,
     std::nullopt, u"Beeline", u"#1#02#00#", nullptr},
    {"8-bit data, DCS 0x04", SCA_NONE "04" OA_SYSTEM "0004" SCTS "0568656C6C6F", std::nullopt,
     u"+380501234567", u"hello", nullptr},
    {"UCS2, DCS 0x08: Привет", SCA_NONE "04" OA_SYSTEM "0008" SCTS "0C041F04400438043204350442", std::nullopt,
     u"+380501234567", u"Привет", nullptr},
    {"concatenation header (ref 0x0A, part 1 of 2), 7-bit with one fill bit",
     SCA_NONE "44" OA_SYSTEM PID_DCS7 SCTS "09" "0500030A0201" "9069", std::nullopt, u"+380501234567", u"Hi", nullptr},
    {"concatenation header, UCS2", SCA_NONE "44" OA_SYSTEM "0008" SCTS "0A" "0500030A0202" "041F0440", std::nullopt,
     u"+380501234567", u"Пр", nullptr},
    {"extension table and GSM-only codes: €$@[]", SCA_NONE "04" OA_SYSTEM PID_DCS7 SCTS "089BB200B0E16D7C",
     std::nullopt, u"+380501234567", u"€$@[]", nullptr},
    {"class-0 7-bit, DCS 0xF0", SCA_NONE "04" OA_SYSTEM "00F0" SCTS UD_UNIT, std::nullopt, u"+380501234567",
     u"#1#02#00#", nullptr},
    {"empty user data", SCA_NONE "04" OA_SYSTEM PID_DCS7 SCTS "00", std::nullopt, u"+380501234567", u"", nullptr},
    {"octets after the user data are not read", SCA_NONE "04" OA_SYSTEM PID_DCS7 SCTS UD_UNIT "FFFF", std::nullopt,
     u"+380501234567", u"#1#02#00#", nullptr},

    // Garbage and truncation.
    {"empty body", "", std::nullopt, nullptr, nullptr, "service-centre length needs 1 octet at offset 0, 0 there"},
    {"bad hex", "0791G3", std::nullopt, nullptr, nullptr, "position 4"},
    {"odd hex", "07918", std::nullopt, nullptr, nullptr, "odd length"},
    {"user data length 11 over 9 octets of data",
     "07917283010010F5040BC87238880900F10000993092516195800BE8329BFD4697D9EC37", std::nullopt, nullptr, nullptr,
     "user data needs 10 octets at offset 27, 9 there"},
    {"UCS2 of odd length", SCA_NONE "04" OA_SYSTEM "0008" SCTS "03041F04", std::nullopt, nullptr, nullptr,
     "odd length 3"},
    {"header longer than the user data", SCA_NONE "44" OA_SYSTEM "0004" SCTS "03" "100102", std::nullopt, nullptr,
     nullptr, "header of 17 octets in 3"},
    {"header indicated, no user data", SCA_NONE "44" OA_SYSTEM PID_DCS7 SCTS "00", std::nullopt, nullptr, nullptr,
     "empty user data"},
    {"header septets above the length", SCA_NONE "44" OA_SYSTEM PID_DCS7 SCTS "06" "0500030A0201", std::nullopt,
     nullptr, nullptr, "7 septets in a user data length of 6"},
    {"SMS-SUBMIT first octet", SCA_NONE "11" OA_SYSTEM PID_DCS7 SCTS UD_UNIT, std::nullopt, nullptr, nullptr,
     "0x11 is not an SMS-DELIVER"},
    {"status report handed to the deliver decoder", "0006000B910221815716F2709021510121807090215101718000",
     std::nullopt, nullptr, nullptr, "0x06 is not an SMS-DELIVER"},
    {"compressed text, DCS 0x20", SCA_NONE "04" OA_SYSTEM "0020" SCTS UD_UNIT, std::nullopt, nullptr, nullptr,
     "compressed"},
    {"TPDU length above the octets", SCA_NONE "04" OA_SYSTEM PID_DCS7 SCTS UD_UNIT, 40, nullptr, nullptr,
     "fewer than the TPDU length 40"},
    {"TPDU length that leaves a wrong centre field", SCA_12 "04" OA_SYSTEM PID_DCS7 SCTS UD_UNIT, 26, nullptr,
     nullptr, "service-centre field of 8 octets, but 9 octets precede"},
};

TEST(ModemCodecDeliver, DecodesByFieldLengths) {
  for (const DeliverCase& c : kCases) {
    SCOPED_TRACE(c.source);
    const auto sms = DecodeDeliverHex(QString::fromLatin1(c.hex), c.tpduLength);
    ASSERT_EQ(sms.ok(), c.error == nullptr) << (sms ? "" : qPrintable(sms.error().message));
    if (c.error) {
      EXPECT_TRUE(sms.error().message.startsWith(u"SMS-DELIVER: ")) << qPrintable(sms.error().message);
      EXPECT_TRUE(sms.error().message.contains(QLatin1StringView(c.error))) << qPrintable(sms.error().message);
    } else {
      EXPECT_EQ(sms->sender.text, QStringView(c.sender));
      EXPECT_EQ(sms->userData.text, QStringView(c.text));
    }
  }
}

TEST(ModemCodecDeliver, ReadsTheOtherFieldsOfThePublishedExample) {
  // Tutorial 'SMS and the PDU format': centre +27381000015, time stamp
  // 99/03/29 15:16:59 with zone 80 = +8 quarters.
  const auto sms = DecodeDeliverHex(u"07917283010010F5040BC87238880900F10000993092516195800AE8329BFD4697D9EC37");
  ASSERT_TRUE(sms) << qPrintable(sms.error().message);
  EXPECT_EQ(sms->serviceCentre.text, u"+27381000015");
  EXPECT_EQ(sms->firstOctet, 0x04);
  EXPECT_EQ(sms->sender.type, 0xC8);
  EXPECT_EQ(sms->coding, SmsCoding::Gsm7);
  EXPECT_FALSE(sms->hasHeader());
  EXPECT_EQ(sms->serviceCentreTime, QDateTime(QDate(1999, 3, 29), QTime(15, 16, 59), QTimeZone(2 * 3600)));
  EXPECT_EQ(sms->userData.payload, QByteArray("hellohello"));
}

TEST(ModemCodecDeliver, KeepsTheHeaderApartAndTheZoneSign) {
  // Zone octet 0x4A: sign bit 3 set, 24 quarters: UTC-6.
  const auto sms = DecodeDeliverHex(QStringLiteral(SCA_NONE "44" OA_SYSTEM PID_DCS7 "4230512103544A" "09" "0500030A0201" "9069"));
  ASSERT_TRUE(sms) << qPrintable(sms.error().message);
  EXPECT_EQ(sms->userData.header, QByteArray::fromHex("00030A0201"));
  EXPECT_EQ(sms->serviceCentreTime, QDateTime(QDate(2024, 3, 15), QTime(12, 30, 45), QTimeZone(-6 * 3600)));
}

TEST(ModemCodecDeliver, TimeStampThatIsNoDateDoesNotDropTheMessage) {
  // Month 0x99 = 99: the message is still read, its time is invalid.
  const auto sms = DecodeDeliverHex(QStringLiteral(SCA_NONE "04" OA_SYSTEM PID_DCS7 "42995121035421" UD_UNIT));
  ASSERT_TRUE(sms) << qPrintable(sms.error().message);
  EXPECT_FALSE(sms->serviceCentreTime.isValid());
  EXPECT_EQ(sms->userData.text, u"#1#02#00#");
}

TEST(ModemCodecDeliver, TruncatedAtEveryOctetNamesTheField) {
  // The published example cut after each octet; the field each cut falls in.
  const QByteArray full = QByteArray::fromHex(
      "07917283010010F5040BC87238880900F10000993092516195800AE8329BFD4697D9EC37");
  struct Field {
    int from;
    const char* name;
  };
  const Field fields[] = {{0, "service-centre length"}, {1, "service-centre type"}, {2, "service-centre digits"},
                          {8, "first octet"},           {9, "address length"},      {10, "address type"},
                          {11, "address digits"},       {17, "protocol identifier"}, {18, "data coding scheme"},
                          {19, "service-centre time stamp"}, {26, "user data length"}, {27, "user data needs"}};
  for (int cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    const char* expected = nullptr;
    for (const Field& f : fields)
      if (cut >= f.from) expected = f.name;
    // A cut inside a multi-octet field fails at that field's start.
    const auto sms = DecodeDeliver(full.first(cut));
    ASSERT_FALSE(sms);
    EXPECT_TRUE(sms.error().message.contains(QLatin1StringView(expected))) << qPrintable(sms.error().message);
  }
  EXPECT_TRUE(DecodeDeliver(full));
}

}  // namespace
}  // namespace core::modem
