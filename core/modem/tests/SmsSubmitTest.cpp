#include "core/modem/SmsSubmit.h"

#include <gtest/gtest.h>

namespace core::modem {
namespace {

struct SubmitCase {
  const char* name;
  const char16_t* phone;
  QString text;
  SmsSendSettings settings;
  const char* hex;  // computed by hand from the octet layout
  int cmgsLength;
};

// 00 fo 00 | 0C 91 835010325476 (+380501234567) | pid 00 vp | udl ud
const SubmitCase kCases[] = {
    {"defaults (VP 0, RD 0, PID 1, SRR 1), 8 characters in 7 octets", u"+380501234567", "ABCDEFGH", {},
     "00B1000C91835010325476410000" "08" "41E19058341E91", 21},
    {"empty text", u"+380501234567", "", {}, "00B1000C91835010325476410000" "00", 14},
    {"RD and SRR on: 0xB5", u"+380501234567", "", {0, 1, 1, 1}, "00B5000C91835010325476410000" "00", 14},
    {"RD and SRR off: 0x91", u"+380501234567", "", {0, 0, 1, 0}, "0091000C91835010325476410000" "00", 14},
    {"RD on, SRR off: 0x95", u"+380501234567", "", {0, 1, 1, 0}, "0095000C91835010325476410000" "00", 14},
    {"PID 0 and VP 3 (1 h): 00 .. 0B", u"+380501234567", "", {3, 0, 0, 1}, "00B1000C9183501032547600000B" "00", 14},
    {"VP 4 (3 h): 0x23", u"+380501234567", "", {4, 0, 1, 1}, "00B1000C91835010325476410023" "00", 14},
    {"VP 7 counts as 0", u"+380501234567", "", {7, 0, 1, 1}, "00B1000C91835010325476410000" "00", 14},
    {"RD 2, SRR 2, PID 2: only 1 switches on", u"+380501234567", "", {0, 2, 2, 2},
     "0091000C91835010325476000000" "00", 14},
    {"unit command", u"+380501234567", "#1#02#00#56,3,0", {},
     "00B1000C91835010325476410000" "0F" "A3D808261BC160A39A8D3563C100", 28},
    {"odd digit count: filler F", u"+38050123456", "", {}, "00B1000B918350103254F6410000" "00", 14},
    {"national phone: type 0x81, every digit kept", u"0501234567", "", {}, "00B1000A815010325476410000" "00", 13},
};

TEST(ModemCodecSubmit, BuildsThePduOctetByOctet) {
  for (const SubmitCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto pdu = BuildSubmitPdu(c.phone, c.text, c.settings);
    ASSERT_TRUE(pdu) << qPrintable(pdu.error().message);
    EXPECT_EQ(pdu->hex, QByteArray(c.hex));
    EXPECT_EQ(pdu->cmgsLength, c.cmgsLength);
    EXPECT_EQ(pdu->hex.size(), 2 * (pdu->cmgsLength + 1)) << "the length counts the octets after the centre field";
  }
}

TEST(ModemCodecSubmit, OneHundredSixtyCharactersFillOneMessage) {
  const auto pdu = BuildSubmitPdu(u"+380501234567", QString(160, u'A'), {});
  ASSERT_TRUE(pdu) << qPrintable(pdu.error().message);
  EXPECT_EQ(pdu->cmgsLength, 14 + 140);
  EXPECT_EQ(pdu->hex.first(30), "00B1000C91835010325476410000A0");
  EXPECT_EQ(pdu->hex.size(), 30 + 280);
  // "A" (0x41) repeats every 8 septets = 7 octets: C1 60 30 18 0C 06 83.
  EXPECT_EQ(pdu->hex.sliced(30, 14), "C16030180C0683");
  EXPECT_EQ(pdu->hex.sliced(30 + 266), "C16030180C0683");
}

TEST(ModemCodecSubmit, RefusesWhatCannotBeSent) {
  struct Refused {
    const char* name;
    const char16_t* phone;
    QString text;
    const char* error;
  };
  const Refused cases[] = {
      {"161 characters", u"+380501234567", QString(161, u'A'), "161 characters"},
      {"CR", u"+380501234567", "ab\rcd", "7-bit"},
      {"CTRL-Z", u"+380501234567", QString("ab") + QChar(0x1A), "7-bit"},
      {"ESC", u"+380501234567", QString("ab") + QChar(0x1B), "7-bit"},
      {"Cyrillic", u"+380501234567", QString::fromUtf8("Привет"), "7-bit"},
      {"phone with letters", u"+38050ABC", "x", "is not \"+\""},
      {"phone \"+\" alone", u"+", "x", "is not \"+\""},
      {"empty phone", u"", "x", "is not \"+\""},
      {"21 digits", u"+380501234567890123456", "x", "is not \"+\""},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pdu = BuildSubmitPdu(c.phone, c.text, {});
    ASSERT_FALSE(pdu);
    EXPECT_TRUE(pdu.error().message.contains(QLatin1StringView(c.error))) << qPrintable(pdu.error().message);
  }
}

TEST(ModemCodecSubmit, SendableTextAndSystemPhone) {
  struct TextCase {
    QString text;
    bool sendable;
  };
  const TextCase texts[] = {
      {"#1#02#00#56,3,0", true}, {"", true},           {"line\nfeed", true},      {QString(QChar(0x7F)), true},
      {"cr\r", false},           {QString(QChar(0x1A)), false}, {QString(QChar(0x1B)), false},
      {QString(QChar(0x80)), false}, {QString::fromUtf8("é"), false},
  };
  for (const TextCase& c : texts) EXPECT_EQ(IsSevenBitSendable(c.text), c.sendable) << qPrintable(c.text.toUtf8().toHex());

  struct PhoneCase {
    const char16_t* phone;
    bool system;
  };
  const PhoneCase phones[] = {{u"+380501234567", true}, {u"380501234567", false}, {u"+38050123456", false},
                              {u"+3805012345678", false}, {u"+38050123456X", false}, {u"", false}};
  for (const PhoneCase& c : phones) EXPECT_EQ(IsSystemPhone(c.phone), c.system) << QString::fromUtf16(c.phone).toStdString();
}

}  // namespace
}  // namespace core::modem
