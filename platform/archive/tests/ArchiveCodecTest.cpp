// The pure coders: CRC-16, Huffman code lengths, -lh5- blocks and the
// streaming LZSS coder. Coded streams are decoded by libarchive.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "platform/archive/Crc16.h"
#include "platform/archive/HuffmanCode.h"
#include "platform/archive/Lh5Block.h"
#include "platform/archive/Lh5Encoder.h"
#include "platform/archive/tests/ArchiveTestSupport.h"

namespace {

using namespace platform::lha;
using archive_test::RandomBytes;

std::vector<std::uint8_t> Bytes(const QByteArray& b) {
  return {reinterpret_cast<const std::uint8_t*>(b.constData()),
          reinterpret_cast<const std::uint8_t*>(b.constData()) + b.size()};
}

std::uint16_t BitwiseCrc16(const QByteArray& data) {
  unsigned c = 0;
  for (char ch : data) {
    c ^= static_cast<std::uint8_t>(ch);
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
  }
  return static_cast<std::uint16_t>(c);
}

TEST(ArchiveCrc16, KnownValues) {
  struct Case {
    const char* source;
    QByteArray data;
    std::uint16_t crc;
  };
  const Case cases[] = {
      {"CRC-16/ARC check value", QByteArray("123456789"), 0xBB3D},
      {"nothing", QByteArray(), 0x0000},
      // One byte goes through the table once: table entry for 'x' (0x78).
      {"one byte", QByteArray("x"), BitwiseCrc16("x")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Crc16(c.data.constData(), static_cast<std::size_t>(c.data.size())), c.crc) << c.source;
}

TEST(ArchiveCrc16, EightByteLoopAgreesWithBitwiseAtEveryLengthAndSplit) {
  const QByteArray data = RandomBytes(300, 7);
  for (qsizetype len = 0; len <= data.size(); len += 1) {
    const QByteArray part = data.left(len);
    ASSERT_EQ(Crc16(part.constData(), static_cast<std::size_t>(len)), BitwiseCrc16(part)) << len;
  }
  for (qsizetype split = 0; split <= data.size(); split += 13) {
    const std::uint16_t first = Crc16(data.constData(), static_cast<std::size_t>(split));
    EXPECT_EQ(Crc16(data.constData() + split, static_cast<std::size_t>(data.size() - split), first),
              BitwiseCrc16(data))
        << split;
  }
}

// Kraft sum of the lengths, in units of 2^-16.
std::uint64_t Kraft(const std::vector<std::uint8_t>& lengths) {
  std::uint64_t sum = 0;
  for (auto l : lengths)
    if (l) sum += std::uint64_t{1} << (16 - l);
  return sum;
}

TEST(ArchiveHuffman, LengthsAreCompleteAndWithinLimit) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> freq;
  };
  std::vector<std::uint32_t> fibonacci(30);  // an optimal code would be 29 bits deep
  fibonacci[0] = fibonacci[1] = 1;
  for (std::size_t i = 2; i < fibonacci.size(); ++i) fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
  std::vector<std::uint32_t> powers(24);  // likewise: 1, 2, 4, ... with gaps of zeros between
  for (std::size_t i = 0; i < powers.size(); ++i) powers[i] = 1u << i;
  powers.insert(powers.begin() + 5, 0);
  const std::vector<std::uint32_t> flat(510, 3);
  Case cases[] = {{"two symbols", {0, 5, 0, 9}},
                  {"fibonacci", fibonacci},
                  {"powers of two with holes", powers},
                  {"all 510 equal", flat}};
  for (const Case& c : cases) {
    const auto len = HuffmanLengths(c.freq, 16);
    ASSERT_EQ(len.size(), c.freq.size()) << c.name;
    EXPECT_EQ(Kraft(len), std::uint64_t{1} << 16) << c.name;
    for (std::size_t i = 0; i < len.size(); ++i) {
      EXPECT_LE(len[i], 16) << c.name;
      EXPECT_EQ(len[i] == 0, c.freq[i] == 0) << c.name << " symbol " << i;
    }
  }
  EXPECT_EQ(HuffmanLengths(std::vector<std::uint32_t>{0, 0, 7, 0}, 16), (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

TEST(ArchiveHuffman, LengthsAreOptimalWhenTheLimitDoesNotBind) {
  // Frequencies 1, 1, 2, 4: optimal lengths 3, 3, 2, 1 (cost 1*3+1*3+2*2+4*1 = 14).
  EXPECT_EQ(HuffmanLengths(std::vector<std::uint32_t>{1, 1, 2, 4}, 16), (std::vector<std::uint8_t>{3, 3, 2, 1}));
  // Rarer symbols never get shorter codes than more frequent ones.
  const std::vector<std::uint32_t> freq = {50, 3, 3, 700, 12, 1, 90, 90};
  const auto len = HuffmanLengths(freq, 16);
  for (std::size_t i = 0; i < freq.size(); ++i)
    for (std::size_t j = 0; j < freq.size(); ++j)
      if (freq[i] < freq[j]) {
        EXPECT_GE(len[i], len[j]) << i << " vs " << j;
      }
}

TEST(ArchiveHuffman, CanonicalCodesFollowLengthThenSymbolOrder) {
  // The example of RFC 1951, 3.2.2: lengths (3,3,3,3,3,2,4,4).
  const std::vector<std::uint8_t> len = {3, 3, 3, 3, 3, 2, 4, 4};
  EXPECT_EQ(CanonicalCodes(len),
            (std::vector<std::uint16_t>{0b010, 0b011, 0b100, 0b101, 0b110, 0b00, 0b1110, 0b1111}));
}

TEST(ArchiveBitWriter, PacksMostSignificantBitFirstAndPadsWithZeros) {
  std::vector<std::uint8_t> out;
  BitWriter w(out);
  w.Put(3, 0b101);
  w.Put(7, 0b1111111);
  w.Put(16, 0xA5C3);
  w.Flush();
  // 101 1111111 1010010111000011 000000
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0b10111111, 0b11101001, 0b01110000, 0b11000000}));
}

QByteArray WindowEdgeText(unsigned period) {
  // Text whose only repeats lie exactly `period` bytes back.
  QByteArray unit = RandomBytes(period, 99).toBase64().left(period);
  return unit.repeated(4);
}

QByteArray RunsAcrossBlocks() {
  // Long runs mixed with noise, well over one block of tokens.
  QByteArray out;
  for (int i = 0; i < 4000; ++i) {
    out.append(QByteArray(1 + (i * 37) % 300, static_cast<char>('a' + i % 5)));
    out.append(RandomBytes(1 + i % 9, static_cast<std::uint32_t>(i + 1)));
  }
  return out;
}

struct CodecCase {
  const char* name;
  QByteArray data;
};

std::vector<CodecCase> CodecCases() {
  return {
      {"one byte", QByteArray("Q")},
      {"three equal bytes", QByteArray("zzz")},
      {"1 MiB of one byte: single-symbol trees", QByteArray(1 << 20, 'A')},
      {"7-byte pattern", QByteArray("PATTERN").repeated(150000)},
      {"runs across blocks", RunsAcrossBlocks()},
      {"repeats 8192 back: window edge", WindowEdgeText(kLh5Window)},
      {"repeats 8191 back", WindowEdgeText(kLh5Window - 1)},
      {"repeats 8193 back: out of reach", WindowEdgeText(kLh5Window + 1)},
      {"random 200 KiB", RandomBytes(200 << 10, 5)},
      {"literals of every value", [] {
         QByteArray b;
         for (int i = 0; i < 256 * 40; ++i) b.append(static_cast<char>((i * 97) & 0xFF));
         return b;
       }()},
  };
}

// Both readers decode `coded` back to `original`.
void ExpectDecodes(const char* name, const std::vector<std::uint8_t>& coded, const QByteArray& original) {
  QByteArray decoded;
  QString error;
  EXPECT_TRUE(archive_test::DecodeWithLibarchive(coded, original, decoded, error)) << name << ": " << error.toStdString();
  EXPECT_TRUE(decoded == original) << name << ": libarchive gave " << decoded.size() << " of " << original.size() << " bytes";
  EXPECT_EQ(archive_test::LhasaDecodeMismatch(coded, original), QString()) << name;
}

TEST(ArchiveLh5, BothReadersDecodeEveryCase) {
  for (const CodecCase& c : CodecCases()) ExpectDecodes(c.name, EncodeLh5(Bytes(c.data)), c.data);
}

TEST(ArchiveLh5, MatchesReachTheWholeWindowAndNoFurther) {
  const auto edge = EncodeLh5(Bytes(WindowEdgeText(kLh5Window)));
  const auto beyond = EncodeLh5(Bytes(WindowEdgeText(kLh5Window + 1)));
  // Three of the four copies of 8192 bytes are one match each.
  EXPECT_LT(edge.size(), 8192u);
  // One byte further back nothing repeats: base64 text codes to about 6/8.
  EXPECT_GT(beyond.size(), 4 * 8193u * 7 / 10);
}

TEST(ArchiveLh5, RepetitiveDataShrinksHard) {
  EXPECT_LT(EncodeLh5(Bytes(QByteArray(1 << 20, 'A'))).size(), 1000u);
  EXPECT_LT(EncodeLh5(Bytes(QByteArray("PATTERN").repeated(150000))).size(), 3000u);
}

TEST(ArchiveLh5, OutputDoesNotDependOnHowInputIsCut) {
  const QByteArray data = RunsAcrossBlocks() + RandomBytes(300000, 3) + QByteArray(600000, 'x');
  const auto whole = EncodeLh5(Bytes(data));
  for (std::size_t chunk : {1u, 255u, 4096u, 100003u}) {
    if (chunk == 1) {
      // Byte by byte over a part big enough to slide the buffer.
      const QByteArray part = data.left(700000);
      Lh5Encoder enc;
      for (char ch : part) {
        const auto b = static_cast<std::uint8_t>(ch);
        enc.Write(&b, 1);
      }
      enc.Finish();
      EXPECT_TRUE(enc.Output() == EncodeLh5(Bytes(part))) << "byte by byte";
      continue;
    }
    Lh5Encoder enc;
    std::vector<std::uint8_t> out;
    const auto* p = reinterpret_cast<const std::uint8_t*>(data.constData());
    for (std::size_t at = 0; at < static_cast<std::size_t>(data.size()); at += chunk) {
      enc.Write(p + at, std::min<std::size_t>(chunk, data.size() - at));
      out.insert(out.end(), enc.Output().begin(), enc.Output().end());
      enc.Output().clear();
    }
    enc.Finish();
    out.insert(out.end(), enc.Output().begin(), enc.Output().end());
    EXPECT_TRUE(out == whole) << "chunks of " << chunk;
  }
}

TEST(ArchiveLh5, HandWrittenBlocksDecode) {
  // Blocks made token by token: a lone literal; a match whose distance needs
  // every position bit; the same match many times (one position symbol); the
  // longest match.
  struct Case {
    const char* name;
    std::vector<std::uint32_t> tokens;
    QByteArray expected;
  };
  QByteArray far = RandomBytes(kLh5Window, 11);
  std::vector<std::uint32_t> farTokens;
  for (char ch : far) farTokens.push_back(Lh5Literal(static_cast<std::uint8_t>(ch)));
  farTokens.push_back(Lh5Match(10, kLh5Window));
  std::vector<std::uint32_t> repeated = {Lh5Literal('a')};
  for (int i = 0; i < 1000; ++i) repeated.push_back(Lh5Match(3, 1));
  // (Fewer tokens of 0 and 1 code to under 8 bytes, which libarchive refuses;
  // the writer stores such tiny files.)
  std::vector<std::uint32_t> twoLow = {Lh5Literal(0), Lh5Literal(1), Lh5Literal(1)};
  const Case cases[] = {
      {"lone literal", {Lh5Literal('k')}, QByteArray("k")},
      {"one literal many times", std::vector<std::uint32_t>(500, Lh5Literal('k')), QByteArray(500, 'k')},
      {"literals 0 and 1: one code-length symbol", twoLow, QByteArray("\0\1\1", 3)},
      {"distance 8192", farTokens, far + far.left(10)},
      {"one position symbol", repeated, QByteArray(3001, 'a')},
      {"longest match", {Lh5Literal('a'), Lh5Literal('b'), Lh5Match(256, 2)}, QByteArray("ab").repeated(129)},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> coded;
    BitWriter w(coded);
    WriteLh5Block(c.tokens, w);
    w.Flush();
    ExpectDecodes(c.name, coded, c.expected);
  }
}

TEST(ArchiveLh5, BlockOfOneSymbolBetweenOthers) {
  // Both readers misread the zero-length literal tree here; the one-bit
  // pairing must hold up in mid-stream, after and before ordinary blocks.
  const std::vector<std::uint32_t> mixed = {Lh5Literal('a'), Lh5Literal('b'), Lh5Literal('c'), Lh5Match(5, 3)};
  const std::vector<std::uint32_t> lone(300, Lh5Literal('k'));
  const std::vector<std::uint32_t> runs(40, Lh5Match(256, 1));
  std::vector<std::uint8_t> coded;
  BitWriter w(coded);
  for (const auto* block : {&mixed, &lone, &mixed, &runs, &lone}) WriteLh5Block(*block, w);
  w.Flush();
  const QByteArray abc = QByteArray("abcabcab");
  const QByteArray expected = abc + QByteArray(300, 'k') + abc + QByteArray(40 * 256, 'b') + QByteArray(300, 'k');
  ExpectDecodes("blocks of one symbol", coded, expected);
}

TEST(ArchiveLh5, BlockRefusesEmptyAndOversizedTokenLists) {
  std::vector<std::uint8_t> out;
  BitWriter w(out);
  EXPECT_THROW(WriteLh5Block({}, w), std::invalid_argument);
  const std::vector<std::uint32_t> tooMany(kLh5MaxBlockTokens + 1, Lh5Literal('x'));
  EXPECT_THROW(WriteLh5Block(tooMany, w), std::invalid_argument);
}

}  // namespace
