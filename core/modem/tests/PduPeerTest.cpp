// Round trips through the simulated modem's own PDU codec, an independent
// implementation: what it encodes, ours decodes; what ours builds, it decodes.
#include "core/modem/SmsDeliver.h"
#include "core/modem/SmsStatusReport.h"
#include "core/modem/SmsSubmit.h"
#include "tools/modem-sim/Pdu.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <variant>

namespace core::modem {
namespace {

using modemsim::Address;
using modemsim::Coding;
using modemsim::UserData;

const modemsim::Timestamp kTime{QDateTime(QDate(2024, 3, 15), QTime(12, 30, 45)), 12};

struct PeerDeliverCase {
  const char* name;
  Address centre;
  Address sender;
  UserData data;
  const char16_t* phone;
  const char16_t* text;
};

TEST(ModemCodecPeer, DecodesWhatTheSimulatorEncodes) {
  const PeerDeliverCase cases[] = {
      {"system form", Address::international("380500000001"), Address::international("380501234567"),
       UserData::fromText("#1#02#00#"), u"+380501234567", u"#1#02#00#"},
      {"no centre", {}, Address::international("380501234567"), UserData::fromText("#1#02#00#56,3,0"), u"+380501234567",
       u"#1#02#00#56,3,0"},
      {"national sender", Address::international("380500000001"), Address::national("0501234567"),
       UserData::fromText("ok"), u"0501234567", u"ok"},
      {"alphanumeric sender", {}, Address::alphanumeric("Kyivstar"), UserData::fromText("Balance 10"), u"Kyivstar",
       u"Balance 10"},
      {"extension characters", {}, Address::international("380501234567"), UserData::fromText("€{}[]~|^\\"),
       u"+380501234567", u"€{}[]~|^\\"},
      {"UCS2 Cyrillic", {}, Address::international("380501234567"), UserData::fromText("Привет, мир"),
       u"+380501234567", u"Привет, мир"},
      {"8-bit", {}, Address::international("380501234567"), UserData{Coding::EightBit, {}, "\x01\x02xyz"},
       u"+380501234567", u"\x01\x02xyz"},
      {"7-bit with a concatenation header", {}, Address::international("380501234567"),
       UserData{Coding::Gsm7, QByteArray::fromHex("00030A0201"), UserData::fromText("part one").payload},
       u"+380501234567", u"part one"},
      {"160 septets", {}, Address::international("380501234567"), UserData::fromText(QString(160, u'z')),
       u"+380501234567", nullptr},
  };
  for (const PeerDeliverCase& c : cases) {
    SCOPED_TRACE(c.name);
    modemsim::Deliver pdu;
    pdu.serviceCentre = c.centre;
    pdu.originator = c.sender;
    pdu.timestamp = kTime;
    pdu.userData = c.data;
    const modemsim::EncodedPdu encoded = modemsim::EncodeDeliver(pdu);
    for (const std::optional<int>& length : {std::optional<int>(), std::optional<int>(encoded.tpduLength)}) {
      const auto sms = DecodeDeliverHex(QString::fromLatin1(encoded.hex()), length);
      ASSERT_TRUE(sms) << qPrintable(sms.error().message);
      EXPECT_EQ(sms->sender.text, QStringView(c.phone));
      EXPECT_EQ(sms->userData.text, c.text ? QString::fromUtf16(c.text) : QString(160, u'z'));
      EXPECT_EQ(sms->userData.header, c.data.header);
      EXPECT_EQ(sms->serviceCentreTime, QDateTime(QDate(2024, 3, 15), QTime(12, 30, 45), QTimeZone(3 * 3600)));
    }
  }
}

TEST(ModemCodecPeer, DecodesTheSimulatorsStatusReports) {
  for (const quint8 status : {0x00, 0x20, 0x41, 0x65}) {
    SCOPED_TRACE(status);
    modemsim::StatusReport pdu;
    pdu.messageReference = 0x2E;
    pdu.recipient = Address::international("380501234567");
    pdu.serviceCentreTime = kTime;
    pdu.dischargeTime = {kTime.local.addSecs(5), -8};
    pdu.status = status;
    const auto encoded = modemsim::EncodeStatusReport(pdu);
    const auto report = DecodeStatusReport(encoded.octets, encoded.tpduLength);
    ASSERT_TRUE(report) << qPrintable(report.error().message);
    EXPECT_EQ(report->recipient.text, u"+380501234567");
    EXPECT_EQ(report->messageReference, 0x2E);
    EXPECT_EQ(report->status, status);
    EXPECT_EQ(report->delivered(), status == 0);
    EXPECT_EQ(report->dischargeTime, QDateTime(QDate(2024, 3, 15), QTime(12, 30, 50), QTimeZone(-2 * 3600)));
  }
}

TEST(ModemCodecPeer, TheSimulatorDecodesOurSubmits) {
  struct Case {
    const char16_t* phone;
    QString text;
    SmsSendSettings settings;
    int validity;
  };
  const Case cases[] = {
      {u"+380501234567", "#1#02#00#56,3,0", {}, 0x00},
      {u"+380501234567", "", {3, 1, 0, 0}, 0x0B},
      {u"+380501234567", QString(160, u'7'), {4, 0, 1, 1}, 0x23},
      {u"0501234567", "Hello, unit 5", {1, 1, 1, 1}, 0x01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const auto pdu = BuildSubmitPdu(c.phone, c.text, c.settings);
    ASSERT_TRUE(pdu) << qPrintable(pdu.error().message);
    const auto decoded = modemsim::DecodeSubmitHex(pdu->hex);
    ASSERT_TRUE(std::holds_alternative<modemsim::Submit>(decoded)) << qPrintable(std::get<QString>(decoded));
    const auto& submit = std::get<modemsim::Submit>(decoded);
    EXPECT_EQ(submit.destination.value, QString::fromUtf16(c.phone));
    EXPECT_EQ(submit.rejectDuplicates, c.settings.rd == 1);
    EXPECT_EQ(submit.statusReportRequest, c.settings.srr == 1);
    EXPECT_TRUE(submit.replyPath);
    EXPECT_EQ(submit.validityFormat, 2) << "relative";
    EXPECT_EQ(submit.validity, QByteArray(1, static_cast<char>(c.validity)));
    EXPECT_EQ(submit.protocolId, c.settings.pid == 1 ? 0x41 : 0x00);
    EXPECT_EQ(submit.userData.text(), c.text);
  }
}

}  // namespace
}  // namespace core::modem
