// Level-2 headers as written, field by field, and read back by both readers.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/archive/Archive.h"
#include "platform/archive/Crc16.h"
#include "platform/archive/LhaHeader.h"
#include "platform/archive/tests/ArchiveTestSupport.h"

namespace {

using namespace platform::lha;

unsigned Get16(const std::vector<std::uint8_t>& h, std::size_t at) { return h[at] | (h[at + 1] << 8); }
unsigned Get32(const std::vector<std::uint8_t>& h, std::size_t at) { return Get16(h, at) | (Get16(h, at + 2) << 16); }

struct Extension {
  std::uint8_t type;
  std::string data;
};

// Follows the chain of extension headers from offset 24.
std::vector<Extension> Extensions(const std::vector<std::uint8_t>& h) {
  std::vector<Extension> out;
  std::size_t at = 24;
  std::size_t size = Get16(h, at);
  at += 2;
  while (size != 0) {
    if (at + size > h.size()) {
      ADD_FAILURE() << "extension runs past the header";
      break;
    }
    out.push_back({h[at], std::string(h.begin() + at + 1, h.begin() + at + size - 2)});
    const std::size_t next = Get16(h, at + size - 2);
    at += size;
    size = next;
  }
  return out;
}

TEST(ArchiveHeader, Level2FieldsAndExtensions) {
  MemberHeader m;
  m.method = "-lh5-";
  m.compressedSize = 0x01020304;
  m.originalSize = 0x0A0B0C0D;
  m.mtime = 1678060800;  // 2023-03-06 00:00:00 UTC
  m.crc = 0xBEEF;
  m.name = "20230306.db";
  const auto h = BuildLevel2Header(m);

  EXPECT_EQ(Get16(h, 0), h.size()) << "total header size";
  EXPECT_EQ(std::string(h.begin() + 2, h.begin() + 7), "-lh5-");
  EXPECT_EQ(Get32(h, 7), 0x01020304u);
  EXPECT_EQ(Get32(h, 11), 0x0A0B0C0Du);
  EXPECT_EQ(Get32(h, 15), 1678060800u);
  EXPECT_EQ(h[20], 2) << "level";
  EXPECT_EQ(Get16(h, 21), 0xBEEFu);
  EXPECT_EQ(h[23], 'U');

  const auto ext = Extensions(h);
  ASSERT_EQ(ext.size(), 3u);
  EXPECT_EQ(ext[0].type, 0x00);
  EXPECT_EQ(ext[1].type, 0x01);
  EXPECT_EQ(ext[1].data, "20230306.db");
  EXPECT_EQ(ext[2].type, 0x50);
  EXPECT_EQ(ext[2].data, std::string("\xA4\x81", 2)) << "mode 0100644";

  // The header CRC covers the whole header with its own field zero.
  std::vector<std::uint8_t> zeroed = h;
  zeroed[27] = zeroed[28] = 0;
  EXPECT_EQ(Get16(h, 27), Crc16(zeroed.data(), zeroed.size()));
}

TEST(ArchiveHeader, DirectoryUsesFFSeparators) {
  MemberHeader m;
  m.name = "x";
  m.directory = "a/b";
  m.unixMode = 0;
  const auto ext = Extensions(BuildLevel2Header(m));
  ASSERT_EQ(ext.size(), 3u);
  EXPECT_EQ(ext[2].type, 0x02);
  EXPECT_EQ(ext[2].data, "a\xFF" "b\xFF");
}

TEST(ArchiveHeader, SizeWithZeroLowByteIsPadded) {
  // Base 26 + CRC 5 + name 3 + n + mode 5 = 256 for a 217-byte name: a first
  // byte of zero would end the archive.
  for (std::size_t n : {216u, 217u, 218u}) {
    MemberHeader m;
    m.name = std::string(n, 'n');
    const auto h = BuildLevel2Header(m);
    EXPECT_NE(h[0], 0) << n;
    EXPECT_EQ(Get16(h, 0), h.size()) << n;
    EXPECT_EQ(h.size(), n == 217 ? 257u : 39 + n) << n;
  }
}

TEST(ArchiveHeader, RefusesBadMethodAndOverlongName) {
  MemberHeader m;
  m.method = "-lh5";
  EXPECT_THROW(BuildLevel2Header(m), std::invalid_argument);
  m.method = "-lh5-";
  m.name = std::string(70000, 'n');
  EXPECT_THROW(BuildLevel2Header(m), std::length_error);
}

TEST(ArchiveHeader, StartParsesLevelsAndRejectsOtherBytes) {
  MemberHeader m;
  m.crc = 0x1234;
  m.compressedSize = 77;
  m.originalSize = 99;
  m.name = "a";
  const auto h2 = BuildLevel2Header(m);
  const auto s2 = ParseHeaderStart(h2);
  ASSERT_TRUE(s2);
  EXPECT_EQ(s2->method, "-lh5-");
  EXPECT_EQ(s2->compressedSize, 77u);
  EXPECT_EQ(s2->originalSize, 99u);
  EXPECT_EQ(s2->crc, 0x1234);
  EXPECT_EQ(s2->level, 2);

  // A level-0 header: size, sum, method, sizes, DOS time, attribute, level,
  // name length, name "ab", CRC.
  const std::vector<std::uint8_t> h0 = {24, 0,    '-', 'l', 'h', '0', '-', 5, 0, 0, 0, 5, 0, 0, 0,
                                        0,  0,    0,   0,   0x20, 0,  2,   'a', 'b', 0x34, 0x12};
  const auto s0 = ParseHeaderStart(h0);
  ASSERT_TRUE(s0);
  EXPECT_EQ(s0->crc, 0x1234);
  EXPECT_EQ(s0->level, 0);

  const std::vector<std::uint8_t> text(100, 'x');
  EXPECT_FALSE(ParseHeaderStart(text));
  EXPECT_FALSE(ParseHeaderStart(std::span(h2.data(), 10)));
  EXPECT_FALSE(ParseHeaderStart(std::span(h0.data(), 24))) << "name runs past the bytes";
}

TEST(ArchiveHeader, PaddedHeaderReadsBackInBothReaders) {
  QTemporaryDir dir;
  const QString name = QString(213, QLatin1Char('n')) + QStringLiteral(".dat");  // 217 bytes
  const QByteArray data = QByteArray("padded header ").repeated(50);
  const QString file = archive_test::WriteFile(dir, name, data);
  const QString archive = dir.filePath(QStringLiteral("p.lzh"));
  const auto written = platform::WriteArchive(archive, {file});
  EXPECT_EQ(platform::ListArchive(archive), written);
  EXPECT_NO_THROW(platform::VerifyArchive(archive, written));
  EXPECT_EQ(archive_test::LhasaMismatch(archive, {name}, {data}), QString());
}

}  // namespace
