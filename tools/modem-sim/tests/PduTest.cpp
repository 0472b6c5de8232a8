#include "tools/modem-sim/Gsm7.h"
#include "tools/modem-sim/Pdu.h"

#include <gtest/gtest.h>

using namespace modemsim;

// The 7-bit example of the widely used SMS PDU tutorial (dreamfabric):
// "hellohello" packs to E8329BFD4697D9EC37.
TEST(ModemSimPdu, PacksHelloHello) {
  const auto septets = ToGsm7("hellohello");
  ASSERT_TRUE(septets);
  EXPECT_EQ(PackSeptets(*septets).toHex().toUpper(), "E8329BFD4697D9EC37");
  EXPECT_EQ(UnpackSeptets(QByteArray::fromHex("E8329BFD4697D9EC37"), 10), *septets);
  // Eight characters fill seven octets exactly.
  EXPECT_EQ(PackSeptets(QByteArray("12345678")).size(), 7);
  EXPECT_FALSE(UnpackSeptets(QByteArray::fromHex("E832"), 3));
}

// The SMS-DELIVER of the same tutorial: centre +27381000015, sender
// 27838890001 with type C8, 29 March 1999 15:16:59 at UTC+2.
TEST(ModemSimPdu, EncodesThePublishedDeliver) {
  Deliver d;
  d.serviceCentre = Address::international("27381000015");
  d.originator = Address{"27838890001", 0xC8};
  d.timestamp = {QDateTime(QDate(1999, 3, 29), QTime(15, 16, 59)), 8};
  d.userData = UserData::fromText("hellohello");
  const EncodedPdu pdu = EncodeDeliver(d);
  EXPECT_EQ(pdu.hex(), "07917283010010F5040BC87238880900F10000993092516195800AE8329BFD4697D9EC37");
  EXPECT_EQ(pdu.tpduLength, 28);
}

// What the core's fixed positions read from a deliver with an 8-octet centre
// field and a 12-digit international sender.
TEST(ModemSimPdu, DeliverFieldsSitWhereATerminalReadsThem) {
  Deliver d;
  d.serviceCentre = Address::international("+380501000000");
  d.originator = Address::international("+380671234567");
  d.timestamp = {QDateTime(QDate(2024, 1, 15), QTime(10, 20, 30)), -12};
  d.userData = UserData::fromText("#1#02");
  const QByteArray o = EncodeDeliver(d).octets;
  EXPECT_EQ(quint8(o[0]), 7);
  EXPECT_EQ(quint8(o[9]), 12);
  EXPECT_EQ(quint8(o[10]), 0x91);
  EXPECT_EQ(o.mid(11, 6).toHex().toUpper(), "836017325476");
  EXPECT_EQ(o.mid(19, 7).toHex().toUpper(), "42105101020329");  // -3 h: 12 quarters, sign in bit 3
  EXPECT_EQ(quint8(o[26]), 5);
  EXPECT_EQ(UnpackSeptets(o.mid(27), 5), QByteArray("#1#02"));
}

TEST(ModemSimPdu, EncodesUcs2AndEightBit) {
  Deliver d;
  d.originator = Address::national("0501234567");
  d.timestamp = {QDateTime(QDate(2024, 1, 15), QTime(10, 20, 30)), 0};
  d.userData = UserData::fromText(QString::fromUtf8("你好"));  // U+4F60 U+597D
  ASSERT_EQ(d.userData.coding, Coding::Ucs2);
  QByteArray o = EncodeDeliver(d).octets;
  EXPECT_EQ(o.toHex().toUpper(), "00040A8150103254760008" "42105101020300" "044F60597D");
  d.userData = {Coding::EightBit, {}, QByteArray::fromHex("00FF")};
  o = EncodeDeliver(d).octets;
  EXPECT_EQ(quint8(o[10]), 0x04);  // data coding scheme
  EXPECT_EQ(o.right(3).toHex().toUpper(), "0200FF");
}

TEST(ModemSimPdu, SevenBitWithHeaderIsAlignedToASeptet) {
  Deliver d;
  d.originator = Address::international("+380671234567");
  d.timestamp = {QDateTime(QDate(2024, 1, 15), QTime(10, 20, 30)), 0};
  d.userData = UserData::fromText("hi");
  d.userData.header = QByteArray::fromHex("00030A0201");  // concatenation, part 1 of 2
  const QByteArray o = EncodeDeliver(d).octets;
  EXPECT_EQ(quint8(o[1]) & 0x40, 0x40);  // TP-UDHI
  const QByteArray ud = o.mid(19);
  EXPECT_EQ(quint8(ud[0]), 7 + 2);  // 6 header octets = 7 septets, then the text
  EXPECT_EQ(ud.mid(1, 6).toHex(), "0500030a0201");
  // One fill bit, then 'h' (0x68) and 'i' (0x69).
  EXPECT_EQ(UnpackSeptets(ud.mid(1), 9).value().right(2), "hi");
  EXPECT_EQ(ud.size(), 1 + 8);
}

// The core reads a report's recipient at octet 3 and its status at octet 25.
TEST(ModemSimPdu, StatusReportLayout) {
  StatusReport r;
  r.messageReference = 0x2A;
  r.recipient = Address::international("+380671234567");
  r.serviceCentreTime = {QDateTime(QDate(2024, 1, 15), QTime(10, 20, 30)), 8};
  r.dischargeTime = {QDateTime(QDate(2024, 1, 15), QTime(10, 20, 35)), 8};
  r.status = 0x45;
  const EncodedPdu pdu = EncodeStatusReport(r);
  EXPECT_EQ(pdu.hex(), "00062A0C91836017325476" "42105101020380" "42105101025380" "45");
  EXPECT_EQ(pdu.tpduLength, 25);
  EXPECT_EQ(quint8(pdu.octets[25]), 0x45);
}

// The SMS-SUBMIT of the same tutorial, and the one the core writes.
TEST(ModemSimPdu, DecodesSubmits) {
  auto decoded = DecodeSubmitHex("0011000B916407281553F80000AA0AE8329BFD4697D9EC37");
  ASSERT_TRUE(std::holds_alternative<Submit>(decoded)) << std::get<QString>(decoded).toStdString();
  Submit s = std::get<Submit>(decoded);
  EXPECT_EQ(s.destination.value, "+46708251358");
  EXPECT_EQ(s.validityFormat, 2);
  EXPECT_EQ(s.validity.toHex().toUpper(), "AA");
  EXPECT_EQ(s.userData.text(), "hellohello");
  EXPECT_FALSE(s.statusReportRequest);

  // fo B1: reply path, report requested, relative validity; PID 41.
  decoded = DecodeSubmitHex("00B1000C918360173254764100000831D98C56B3DD70");
  ASSERT_TRUE(std::holds_alternative<Submit>(decoded)) << std::get<QString>(decoded).toStdString();
  s = std::get<Submit>(decoded);
  EXPECT_EQ(s.destination.value, "+380671234567");
  EXPECT_TRUE(s.statusReportRequest);
  EXPECT_TRUE(s.replyPath);
  EXPECT_EQ(s.protocolId, 0x41);
  EXPECT_EQ(s.userData.text(), "12345678");
}

TEST(ModemSimPdu, BadSubmitsNameTheField) {
  struct Case {
    const char* hex;
    const char* named;
  };
  const Case cases[] = {
      {"", "service-centre length"},
      {"0011000B916407", "destination digits"},
      {"0011000B916407281553F80000", "validity period"},
      {"0011000B916407281553F80000AA0AE8329B", "user data"},
      {"0004000B916407281553F80000AA00", "not an SMS-SUBMIT"},
      {"0011000B916407281553F80000AA0AE8329BFD4697D9EC3700", "after the user data"},
      {"0011000B916407281553F8", "protocol identifier"},
      {"00Z1", "hexadecimal"},
      {"001", "odd"},
  };
  for (const auto& c : cases) {
    const auto decoded = DecodeSubmitHex(c.hex);
    ASSERT_TRUE(std::holds_alternative<QString>(decoded)) << c.hex;
    EXPECT_TRUE(std::get<QString>(decoded).contains(QLatin1String(c.named))) << c.hex << ": "
                                                                             << std::get<QString>(decoded).toStdString();
  }
}

TEST(ModemSimPdu, Gsm7AlphabetAndExtension) {
  const auto septets = ToGsm7(QString::fromUtf8("@£$ €[]"));
  ASSERT_TRUE(septets);
  EXPECT_EQ(septets->toHex(), "000102201b651b3c1b3e");
  EXPECT_EQ(FromGsm7(*septets), QString::fromUtf8("@£$ €[]"));
  EXPECT_FALSE(ToGsm7(QString::fromUtf8("Привет")));
}
