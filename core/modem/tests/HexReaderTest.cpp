#include "core/modem/ByteReader.h"
#include "core/modem/HexBytes.h"

#include <gtest/gtest.h>

namespace core::modem {
namespace {

struct HexCase {
  const char* name;
  QString hex;
  QByteArray bytes;  // when it converts
  const char* error; // part of the error, or null
};

TEST(ModemCodecHex, ConvertsStrictlyAndNamesTheBadPosition) {
  const HexCase cases[] = {
      {"empty", "", QByteArray(), nullptr},
      {"upper and lower case", "0aFf7C", QByteArray("\x0a\xff\x7c", 3), nullptr},
      {"odd length", "07917", {}, "odd length 5"},
      {"non-hex high half", "07G1", {}, "position 2"},
      {"non-hex low half", "079Z", {}, "position 3"},
      {"blank inside", "07 A", {}, "position 2"},
      {"CR at the end (not cut by the splitter)", "0791\r\n", {}, "position 4"},
      {"non-ASCII character", QString::fromUtf8("07é1"), {}, "0xe9 at position 2"},
  };
  for (const HexCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto text = HexToBytes(QStringView(c.hex));
    const auto octets = HexToBytes(QByteArrayView(c.hex.toLatin1()));
    ASSERT_EQ(text.ok(), c.error == nullptr);
    ASSERT_EQ(octets.ok(), c.error == nullptr);
    if (c.error) {
      EXPECT_TRUE(text.error().message.contains(QLatin1StringView(c.error))) << qPrintable(text.error().message);
      EXPECT_EQ(text.error().message, octets.error().message);
    } else {
      EXPECT_EQ(*text, c.bytes);
      EXPECT_EQ(*octets, c.bytes);
    }
  }
}

TEST(ModemCodecHex, HighBytesAreNotDigits) {
  // 0xB0 would be "0" if only its low seven bits were looked at.
  const auto result = HexToBytes(QByteArrayView("0\xB0", 2));
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().message.contains(u"0xb0 at position 1")) << qPrintable(result.error().message);
}

TEST(ModemCodecByteReader, ChecksTheRemainingLengthBeforeEachField) {
  const QByteArray bytes("\x07\x91\x83\x50", 4);
  ByteReader reader(bytes);
  EXPECT_EQ(*reader.Octet("length"), 0x07);
  const auto two = reader.Take(2, "digits");
  ASSERT_TRUE(two);
  EXPECT_EQ(two->toByteArray(), QByteArray("\x91\x83", 2));
  EXPECT_EQ(reader.offset(), 3);

  const auto tooMany = reader.Take(6, "service-centre digits");
  ASSERT_FALSE(tooMany);
  EXPECT_EQ(tooMany.error().message, u"service-centre digits needs 6 octets at offset 3, 1 there");
  EXPECT_EQ(reader.offset(), 3) << "a failed read leaves the cursor";

  EXPECT_EQ(*reader.Octet("type"), 0x50);
  const auto past = reader.Octet("first octet");
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().message, u"first octet needs 1 octet at offset 4, 0 there");
  EXPECT_TRUE(reader.Take(0, "nothing")) << "an empty field fits at the end";
}

}  // namespace
}  // namespace core::modem
