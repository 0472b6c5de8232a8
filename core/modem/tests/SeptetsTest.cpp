#include "core/modem/GsmAlphabet.h"
#include "core/modem/Septets.h"

#include <gtest/gtest.h>

namespace core::modem {
namespace {

QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

struct PackCase {
  const char* source;
  QByteArray septets;
  int fill;
  const char* packed;
};

// Packing vectors: the "hellohello" of the widely copied "SMS and the PDU
// format" tutorial, and texts packed by hand (septet k at bit 7k + fill).
const PackCase kPackCases[] = {
    {"tutorial 'SMS and the PDU format': hellohello", "hellohello", 0, "E8329BFD4697D9EC37"},
    {"eight septets fill seven octets", "ABCDEFGH", 0, "41E19058341E91"},
    {"unit message #1#02#00#", "#1#02#00#", 0, "A3D808261BC16023"},
    {"one septet", "A", 0, "41"},
    {"after a 6-octet header: one fill bit", "Hi", 1, "9069"},
    {"nothing", "", 0, ""},
};

TEST(ModemCodecSeptets, PacksAndUnpacksPublishedAndHandVectors) {
  for (const PackCase& c : kPackCases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(PackSeptets(c.septets, c.fill).toHex().toUpper(), QByteArray(c.packed));
    const auto back = UnpackSeptets(Hex(c.packed), c.septets.size(), c.fill);
    ASSERT_TRUE(back) << qPrintable(back.error().message);
    EXPECT_EQ(*back, c.septets);
  }
}

TEST(ModemCodecSeptets, UnpackGivesExactlyTheCountAndNeedsTheOctets) {
  const QByteArray octets = Hex("E8329BFD4697D9EC37");  // 10 septets in 9 octets
  EXPECT_EQ(*UnpackSeptets(octets, 7), QByteArray("hellohe")) << "fewer than the octets hold";
  const auto eleven = UnpackSeptets(octets, 11);
  ASSERT_FALSE(eleven) << "11 septets need 10 octets";
  EXPECT_EQ(eleven.error().message, u"11 septets need 10 octets, 9 there");
  EXPECT_FALSE(UnpackSeptets(octets.first(8), 10));
  EXPECT_FALSE(UnpackSeptets(octets, -1));
}

TEST(ModemCodecSeptets, PackKeepsOnlySevenBits) {
  // A code of 128 or more would spill into the next septet.
  EXPECT_EQ(PackSeptets(QByteArray("\xC1\x42", 2)), PackSeptets("AB"));
}

struct SemiOctetCase {
  const char* name;
  const char* octets;
  int digits;
  const char16_t* text;
};

TEST(ModemCodecSemiOctets, DecodesSwappedDigitsAndDropsTheFiller) {
  const SemiOctetCase cases[] = {
      {"tutorial sender, odd count with F", "7238880900F1", 11, u"27838890001"},
      {"12 digits", "835010325476", 12, u"380501234567"},
      {"count below the octets", "835010325476", 3, u"380"},
      {"count above the octets: bounded", "8350", 12, u"3805"},
      {"half-octets above 9 dropped", "A1B2", 4, u"12"},
      {"no digits", "", 0, u""},
  };
  for (const SemiOctetCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeSemiOctets(Hex(c.octets), c.digits), QStringView(c.text));
  }
  EXPECT_EQ(EncodeSemiOctets(u"380501234567").toHex().toUpper(), "835010325476");
  EXPECT_EQ(EncodeSemiOctets(u"27838890001").toHex().toUpper(), "7238880900F1");
  EXPECT_EQ(EncodeSemiOctets(u""), QByteArray());
}

struct AlphabetCase {
  const char* name;
  QByteArray septets;
  const char16_t* text;
};

TEST(ModemCodecGsmAlphabet, ReadsTheDefaultAlphabetAndItsExtension) {
  const AlphabetCase cases[] = {
      {"unit message: ASCII and GSM agree", "#1#02#00#56,3,0", u"#1#02#00#56,3,0"},
      {"letters, blank and punctuation", "Hello, World. +-:?", u"Hello, World. +-:?"},
      {"codes where GSM differs from ASCII", QByteArray("\x00\x02\x11\x24\x40\x5B\x7F", 7), u"@$_¤¡Äà"},
      {"Greek capitals", QByteArray("\x10\x12\x13", 3), u"ΔΦΓ"},
      {"extension table", QByteArray("\x1B\x65\x1B\x3C\x1B\x3E\x1B\x14\x1B\x40", 10), u"€[]^|"},
      {"escape before a code not in the extension table", QByteArray("\x1B\x41", 2), u"A"},
      {"two escapes", QByteArray("\x1B\x1B", 2), u" "},
      {"escape at the end dropped", QByteArray("A\x1B", 2), u"A"},
      {"CR and LF", QByteArray("\x0D\x0A", 2), u"\r\n"},
  };
  for (const AlphabetCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GsmSeptetsToText(c.septets), QStringView(c.text));
  }
}

}  // namespace
}  // namespace core::modem
