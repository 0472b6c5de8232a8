// Damaged, foreign and hostile archives: clear errors, nothing written
// where it should not be.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/archive/Archive.h"
#include "platform/archive/tests/ArchiveTestSupport.h"

namespace {

using archive_test::CraftArchive;
using archive_test::RandomBytes;
using archive_test::ReadFile;
using archive_test::StoredMember;
using archive_test::WriteFile;
using platform::ArchiveError;

// Two members, one coded and one stored, and where their parts lie.
struct Sample {
  QByteArray bytes;
  QVector<platform::ArchiveMember> written;
  qsizetype firstData = 0, secondHeader = 0, secondData = 0;
};

Sample MakeSample(const QTemporaryDir& dir) {
  const QString coded = WriteFile(dir, QStringLiteral("coded.db"), QByteArray("unit 17 at depot; ").repeated(4000));
  const QString stored = WriteFile(dir, QStringLiteral("stored.bin"), RandomBytes(5000, 9));
  const QString archive = dir.filePath(QStringLiteral("sample.lzh"));
  Sample s;
  s.written = platform::WriteArchive(archive, {coded, stored});
  s.bytes = ReadFile(archive);
  auto size16 = [&](qsizetype at) {
    return static_cast<std::uint8_t>(s.bytes[at]) | (static_cast<std::uint8_t>(s.bytes[at + 1]) << 8);
  };
  s.firstData = size16(0);
  s.secondHeader = s.firstData + s.written[0].compressedSize;
  s.secondData = s.secondHeader + size16(s.secondHeader);
  return s;
}

TEST(ArchiveDamage, TruncatedOrFlippedArchiveGivesError) {
  QTemporaryDir dir;
  const Sample s = MakeSample(dir);
  struct Case {
    const char* name;
    std::function<QByteArray(QByteArray)> damage;
  };
  const qsizetype n = s.bytes.size();
  auto flip = [](qsizetype at, char mask) {
    return [=](QByteArray b) {
      b[at] = static_cast<char>(b[at] ^ mask);
      return b;
    };
  };
  auto cut = [](qsizetype keep) { return [=](QByteArray b) { return b.left(keep); }; };
  const Case cases[] = {
      {"cut inside the first header", cut(20)},
      {"cut inside coded data", cut(s.firstData + 100)},
      {"cut inside the second header", cut(s.secondHeader + 30)},
      {"cut inside stored data", cut(s.secondData + 10)},
      {"end-of-archive mark missing", cut(n - 1)},
      {"flip in the method", flip(5, 0x04)},
      {"flip in the original size", flip(12, 0x01)},
      {"flip in the file name", flip(33, 0x20)},
      {"flip in the data CRC", flip(21, 0x80)},
      {"flip early in coded data", flip(s.firstData + 3, 0x10)},
      {"flip late in coded data", flip(s.secondHeader - 5, 0x02)},
      {"flip in the second header's sizes", flip(s.secondHeader + 9, 0x01)},
      {"flip in stored data", flip(s.secondData + 2500, 0x40)},
  };
  for (const Case& c : cases) {
    const QString bad = WriteFile(dir, QStringLiteral("bad.lzh"), c.damage(s.bytes));
    EXPECT_THROW(platform::VerifyArchive(bad, s.written), ArchiveError) << c.name;
    QTemporaryDir out;
    // Either refused, or what comes out is not the original set.
    try {
      const QStringList names = platform::ExpandArchive(bad, out.path());
      const bool same = names == QStringList{"coded.db", "stored.bin"} &&
                        ReadFile(out.filePath(QStringLiteral("coded.db"))) == ReadFile(dir.filePath(QStringLiteral("coded.db"))) &&
                        ReadFile(out.filePath(QStringLiteral("stored.bin"))) == ReadFile(dir.filePath(QStringLiteral("stored.bin")));
      EXPECT_TRUE(!same || QByteArray(c.name) == "end-of-archive mark missing") << c.name;
    } catch (const ArchiveError& e) {
      EXPECT_FALSE(e.Message().isEmpty());
    }
  }
}

TEST(ArchiveDamage, ExpandKeepsOldFileWhenMemberIsDamaged) {
  QTemporaryDir dir;
  const Sample s = MakeSample(dir);
  QByteArray b = s.bytes;
  b[s.secondData + 100] = static_cast<char>(b[s.secondData + 100] ^ 1);
  const QString bad = WriteFile(dir, QStringLiteral("bad.lzh"), b);
  QTemporaryDir out;
  const QString old = WriteFile(out, QStringLiteral("stored.bin"), "previous");
  EXPECT_THROW(platform::ExpandArchive(bad, out.path()), ArchiveError);
  EXPECT_EQ(ReadFile(old), QByteArray("previous"));
  EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"coded.db", "stored.bin"}))
      << "the good member before it is out, no temporary file is left";
}

TEST(ArchiveDamage, ForeignFilesGiveError) {
  QTemporaryDir dir;
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"empty file", QByteArray()},
      {"text", QByteArray("position report 2023-03-01 12:00:00\n").repeated(20)},
      {"gzip", QByteArray::fromHex("1f8b0800000000000003cb48cdc9c9e702002035eb3d06000000")},
      {"random", RandomBytes(4096, 3)},
      {"a lone end mark", QByteArray(1, '\0')},
  };
  for (const auto& c : cases) {
    const QString path = WriteFile(dir, QStringLiteral("foreign.lzh"), c.bytes);
    EXPECT_THROW(platform::ListArchive(path), ArchiveError) << c.name;
    EXPECT_THROW(platform::VerifyArchive(path, {}), ArchiveError) << c.name;
    QTemporaryDir out;
    EXPECT_THROW(platform::ExpandArchive(path, out.path()), ArchiveError) << c.name;
  }
  EXPECT_THROW(platform::ListArchive(dir.filePath(QStringLiteral("missing.lzh"))), ArchiveError);
}

TEST(ArchiveSafety, UnsafeMembersRefuseTheWholeArchive) {
  using platform::lha::MemberHeader;
  auto symlink = [] {
    auto m = StoredMember("link|/etc/passwd", {});
    m.header.method = "-lhd-";
    m.header.unixMode = 0120777;
    return m;
  };
  const struct {
    const char* name;
    archive_test::CraftedMember member;
  } cases[] = {
      {"parent in the name", StoredMember("../evil.db", "x")},
      {"parent in the directory", StoredMember("evil.db", "x", "..")},
      {"parent deep inside", StoredMember("evil.db", "x", "a/../../b")},
      {"absolute name", StoredMember("/tmp/evil.db", "x")},
      {"absolute directory", StoredMember("evil.db", "x", "/tmp")},
      {"symbolic link", symlink()},
  };
  for (const auto& c : cases) {
    QTemporaryDir dir;
    const QString archive = WriteFile(
        dir, QStringLiteral("hostile.lzh"), CraftArchive({StoredMember("good.db", "fine"), c.member}));
    const QString target = dir.filePath(QStringLiteral("out/in"));
    try {
      platform::ExpandArchive(archive, target);
      ADD_FAILURE() << c.name << ": expanded";
    } catch (const ArchiveError& e) {
      EXPECT_TRUE(e.Message().contains(QLatin1String("unsafe"))) << c.name << ": " << e.what();
    }
    // Nothing written anywhere, not even the good member.
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/good.db"))) << c.name;
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("out/evil.db")))) << c.name;
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("evil.db")))) << c.name;
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("b/evil.db")))) << c.name;
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/evil.db"))) << c.name;
    // Listing an archive is harmless and still works.
    EXPECT_EQ(platform::ListArchive(archive).size(), 2) << c.name;
  }
}

TEST(ArchiveSafety, MembersInSubdirectoriesStayInside) {
  QTemporaryDir dir;
  const QString archive = WriteFile(dir, QStringLiteral("nested.lzh"),
                                    CraftArchive({StoredMember("a.db", "top"), StoredMember("b.db", "inner", "sub/deeper"),
                                                  StoredMember("c.db", "dotted", "./x/.")}));
  const QString target = dir.filePath(QStringLiteral("out"));
  EXPECT_EQ(platform::ExpandArchive(archive, target), (QStringList{"a.db", "sub/deeper/b.db", "x/c.db"}));
  EXPECT_EQ(ReadFile(target + QStringLiteral("/sub/deeper/b.db")), QByteArray("inner"));
  EXPECT_EQ(ReadFile(target + QStringLiteral("/x/c.db")), QByteArray("dotted"));
  // The filter sees the bare name.
  QTemporaryDir other;
  EXPECT_EQ(platform::ExpandArchive(archive, other.path(), [](const QString& n) { return n == QLatin1String("b.db"); }),
            QStringList{"sub/deeper/b.db"});
}

}  // namespace
