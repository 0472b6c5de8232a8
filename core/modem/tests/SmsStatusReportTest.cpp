#include "core/modem/SmsStatusReport.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <optional>

namespace core::modem {
namespace {

// Octets of the hand-built reports below.
#define SCA_12 "0791835000000010"     // service centre: 7 octets, 0x91, +380500000001
#define RA_SYSTEM "0C91835010325476"  // 12 digits, 0x91: +380501234567
#define SCTS "42305121035421"         // 2024-03-15 12:30:45 UTC+3
#define DT "42305121030521"           // 2024-03-15 12:30:50 UTC+3

struct ReportCase {
  const char* source;
  const char* hex;
  std::optional<int> tpduLength;
  const char16_t* recipient;  // expected when it decodes
  int status;
  const char* error;  // part of the error, or null
};

const ReportCase kCases[] = {
    {"blog 'receiving an SMS status report message': +CDS without centre field, length 25",
     "06000B910221815716F2709021510121807090215101718000", 25, u"+20121875612", 0, nullptr},
    {"the same with the centre octet 00 the modem may put in front",
     "0006000B910221815716F2709021510121807090215101718000", 25, u"+20121875612", 0, nullptr},
    // Hand-built: the form the service always read (no centre, recipient at
    // octet 3, status at 25).
    {"system form, delivered", "00" "06" "2E" RA_SYSTEM SCTS DT "00", std::nullopt, u"+380501234567", 0, nullptr},
    {"system form, failed 0x41 (incompatible destination)", "00" "06" "2E" RA_SYSTEM SCTS DT "41", std::nullopt,
     u"+380501234567", 0x41, nullptr},
    {"with an 8-octet centre (fixed positions would misread it)", SCA_12 "06" "2E" RA_SYSTEM SCTS DT "20", std::nullopt,
     u"+380501234567", 0x20, nullptr},
    {"national recipient, 10 digits", "00" "06" "2E" "0A815010325476" SCTS DT "00", std::nullopt, u"0501234567", 0,
     nullptr},
    {"no recipient digits", "00" "06" "2E" "0081" SCTS DT "00", std::nullopt, u"", 0, nullptr},
    {"optional parameters after the status are not read", "00" "06" "2E" RA_SYSTEM SCTS DT "00" "0100", std::nullopt,
     u"+380501234567", 0, nullptr},

    {"empty body", "", std::nullopt, nullptr, 0, "service-centre length needs 1 octet"},
    {"bad hex", "0006ZZ", std::nullopt, nullptr, 0, "position 4"},
    {"no status", "00" "06" "2E" RA_SYSTEM SCTS DT, std::nullopt, nullptr, 0, "status needs 1 octet at offset 25, 0 there"},
    {"discharge time short", "00" "06" "2E" RA_SYSTEM SCTS "4230", std::nullopt, nullptr, 0,
     "discharge time needs 7 octets at offset 18, 2 there"},
    {"recipient digits short", "00" "06" "2E" "0C918350", std::nullopt, nullptr, 0,
     "recipient address: address digits needs 6 octets at offset 5, 2 there"},
    {"blog example read as if it had a centre field", "06000B910221815716F2709021510121807090215101718000",
     std::nullopt, nullptr, 0, "is not an SMS-STATUS-REPORT"},
    {"deliver handed to the report decoder", "00" "04" "2E" RA_SYSTEM SCTS DT "00", std::nullopt, nullptr, 0,
     "0x04 is not an SMS-STATUS-REPORT"},
};

TEST(ModemCodecStatusReport, DecodesByFieldLengths) {
  for (const ReportCase& c : kCases) {
    SCOPED_TRACE(c.source);
    const auto report = DecodeStatusReportHex(QString::fromLatin1(c.hex), c.tpduLength);
    ASSERT_EQ(report.ok(), c.error == nullptr) << (report ? "" : qPrintable(report.error().message));
    if (c.error) {
      EXPECT_TRUE(report.error().message.startsWith(u"SMS-STATUS-REPORT: ")) << qPrintable(report.error().message);
      EXPECT_TRUE(report.error().message.contains(QLatin1StringView(c.error))) << qPrintable(report.error().message);
    } else {
      EXPECT_EQ(report->recipient.text, QStringView(c.recipient));
      EXPECT_EQ(report->status, c.status);
      EXPECT_EQ(report->delivered(), c.status == 0);
    }
  }
}

TEST(ModemCodecStatusReport, ReadsReferenceAndTimesOfThePublishedReport) {
  const auto report = DecodeStatusReportHex(u"06000B910221815716F2709021510121807090215101718000", 25);
  ASSERT_TRUE(report) << qPrintable(report.error().message);
  EXPECT_TRUE(report->serviceCentre.text.isEmpty());
  EXPECT_EQ(report->messageReference, 0);
  EXPECT_EQ(report->serviceCentreTime, QDateTime(QDate(2007, 9, 12), QTime(15, 10, 12), QTimeZone(2 * 3600)));
  EXPECT_EQ(report->dischargeTime, QDateTime(QDate(2007, 9, 12), QTime(15, 10, 17), QTimeZone(2 * 3600)));
}

}  // namespace
}  // namespace core::modem
