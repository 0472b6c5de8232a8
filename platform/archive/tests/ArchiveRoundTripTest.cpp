// Archives as the writer makes them, read back by libarchive (through the
// layer) and by lhasa.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/archive/Archive.h"
#include "platform/archive/Crc16.h"
#include "platform/archive/tests/ArchiveTestSupport.h"

namespace {

using archive_test::LhasaMismatch;
using archive_test::RandomBytes;
using archive_test::ReadFile;
using archive_test::WriteFile;
using platform::ArchiveError;
using platform::ArchiveMember;

struct Content {
  QString name;
  QByteArray data;
  QString method;  // expected
};

QByteArray WindowEdgeText() {
  // Each line comes back 8190..8194 bytes after it began, after hex filler;
  // the last two distances are out of the window's reach.
  QByteArray out;
  for (int line = 0; out.size() < 300000; ++line) {
    const QByteArray text = QStringLiteral("%1 vehicle moved along the northern ring road\n").arg(line, 6).toUtf8();
    const qsizetype period = 8190 + line % 5;
    out += text;
    out += RandomBytes(period, static_cast<std::uint32_t>(line + 1)).toHex().left(period - text.size());
    out += text;
  }
  return out;
}

QByteArray RunsCrossingBlocks() {
  QByteArray out;
  for (int i = 0; i < 3000; ++i) {
    out += QByteArray(100 + (i * 53) % 900, static_cast<char>('0' + i % 10));
    out += RandomBytes(i % 11, static_cast<std::uint32_t>(i + 17));
  }
  return out;
}

std::vector<Content> Contents(const QTemporaryDir& fixtures) {
  return {
      {"empty.bin", QByteArray(), "-lh0-"},
      {"one.bin", QByteArray("\x7f", 1), "-lh0-"},
      {"random.bin", RandomBytes(1 << 20, 42), "-lh0-"},
      {"ones.bin", QByteArray(1 << 20, '\1'), "-lh5-"},
      {"pattern7.bin", QByteArray("ab\0cdef", 7).repeated(160000), "-lh5-"},
      {"runs.bin", RunsCrossingBlocks(), "-lh5-"},
      {"window.txt", WindowEdgeText(), "-lh5-"},
      {"20230301.sqlite", archive_test::TableSnapshot(fixtures, 4000), "-lh5-"},
  };
}

// Everything both readers can say about an archive of `contents`.
void ExpectBothReadersAgree(const QString& archive, const QVector<ArchiveMember>& written,
                            const std::vector<Content>& contents) {
  ASSERT_EQ(written.size(), static_cast<qsizetype>(contents.size()));
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const ArchiveMember& m = written[static_cast<qsizetype>(i)];
    const Content& c = contents[i];
    EXPECT_EQ(m.name, c.name);
    EXPECT_EQ(m.size, c.data.size()) << c.name.toStdString();
    EXPECT_EQ(m.crc, platform::lha::Crc16(c.data.constData(), static_cast<std::size_t>(c.data.size())));
    EXPECT_EQ(m.method, c.method) << c.name.toStdString();
    if (m.method == QLatin1String("-lh0-")) EXPECT_EQ(m.compressedSize, m.size);
    else EXPECT_LT(m.compressedSize, m.size);
  }
  EXPECT_EQ(platform::ListArchive(archive), written);
  EXPECT_NO_THROW(platform::VerifyArchive(archive, written));

  QTemporaryDir out;
  const QStringList expanded = platform::ExpandArchive(archive, out.filePath(QStringLiteral("x")));
  QStringList names, lhasaNames;
  QList<QByteArray> datas;
  for (const Content& c : contents) {
    names << c.name;
    datas << c.data;
    EXPECT_TRUE(ReadFile(out.filePath(QStringLiteral("x/") + c.name)) == c.data) << c.name.toStdString();
  }
  EXPECT_EQ(expanded, names);
  EXPECT_EQ(LhasaMismatch(archive, names, datas), QString());

  // lhasa extracts to the same bytes (and its own CRC check passes).
  QDir(out.path()).mkdir(QStringLiteral("lhasa"));
  ASSERT_EQ(archive_test::RunLha({QStringLiteral("xq"), archive}, out.filePath(QStringLiteral("lhasa"))), 0);
  for (const Content& c : contents)
    EXPECT_TRUE(ReadFile(out.filePath(QStringLiteral("lhasa/") + c.name)) == c.data) << c.name.toStdString();
}

TEST(ArchiveRoundTrip, EachKindOfContentAlone) {
  QTemporaryDir dir;
  for (const Content& c : Contents(dir)) {
    SCOPED_TRACE(c.name.toStdString());
    QTemporaryDir work;
    const QString file = WriteFile(work, c.name, c.data);
    const QString archive = work.filePath(QStringLiteral("20230301.lzh"));
    const auto written = platform::WriteArchive(archive, {file});
    ExpectBothReadersAgree(archive, written, {c});
  }
}

TEST(ArchiveRoundTrip, TinyFilesInBothReaders) {
  // The smallest inputs, where a coded stream would be as long as the data.
  QTemporaryDir dir;
  std::vector<Content> contents;
  QStringList files;
  const std::pair<QByteArray, const char*> tiny[] = {
      {QByteArray("\0\1", 2), "-lh0-"},   {QByteArray(2, '\0'), "-lh0-"},  {QByteArray("\0\0\1", 3), "-lh0-"},
      {QByteArray(7, '\0'), "-lh0-"},      {QByteArray(10, '\0'), "-lh5-"}, {QByteArray("00011101"), "-lh0-"},
      {QByteArray(40, 'a'), "-lh5-"}};
  for (const auto& [data, method] : tiny) {
    const QString name = QStringLiteral("tiny%1.bin").arg(contents.size());
    contents.push_back({name, data, QString::fromLatin1(method)});
    files << WriteFile(dir, name, data);
  }
  const QString archive = dir.filePath(QStringLiteral("tiny.lzh"));
  ExpectBothReadersAgree(archive, platform::WriteArchive(archive, files), contents);
}

TEST(ArchiveRoundTrip, SeveralMembersInOneArchive) {
  QTemporaryDir dir;
  const auto contents = Contents(dir);
  QStringList files;
  for (const Content& c : contents) files << WriteFile(dir, c.name, c.data);
  const QString archive = dir.filePath(QStringLiteral("20230301.lzh"));
  const auto written = platform::WriteArchive(archive, files);
  ExpectBothReadersAgree(archive, written, contents);
}

TEST(ArchiveRoundTrip, TableDataShrinksAndKeepsTimes) {
  QTemporaryDir dir;
  const QByteArray table = archive_test::TableSnapshot(dir, 4000);
  const QString file = WriteFile(dir, QStringLiteral("t.sqlite"), table);
  const QDateTime when(QDate(2023, 3, 1), QTime(23, 59, 58), Qt::UTC);
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
  }
  const auto written = platform::WriteArchive(dir.filePath(QStringLiteral("a.lzh")), {file});
  ASSERT_EQ(written.size(), 1);
  EXPECT_LT(written[0].compressedSize * 3, written[0].size) << "table data codes to under a third";
  EXPECT_EQ(written[0].modified, when);
  EXPECT_EQ(platform::ListArchive(dir.filePath(QStringLiteral("a.lzh")))[0].modified, when);
}

TEST(ArchiveRoundTrip, ExistingArchiveIsKeptUnlessOverwriteIsAsked) {
  QTemporaryDir dir;
  const QString file = WriteFile(dir, QStringLiteral("a.db"), QByteArray("new contents ").repeated(100));
  const QString archive = WriteFile(dir, QStringLiteral("20230301.lzh"), QByteArray("the old archive"));
  EXPECT_THROW(platform::WriteArchive(archive, {file}), ArchiveError);
  EXPECT_EQ(ReadFile(archive), QByteArray("the old archive"));

  const auto written = platform::WriteArchive(archive, {file}, true);
  EXPECT_NO_THROW(platform::VerifyArchive(archive, written));
  // Neither attempt leaves a temporary file behind.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(ArchiveRoundTrip, WriterRefusesBadFileLists) {
  QTemporaryDir dir;
  QDir(dir.path()).mkdir(QStringLiteral("sub"));
  QDir(dir.path()).mkdir(QStringLiteral("adir"));
  const QString a = WriteFile(dir, QStringLiteral("a.db"), "A");
  const QString sameName = WriteFile(dir, QStringLiteral("sub/a.db"), "B");
  struct Case {
    const char* name;
    QStringList files;
  };
  const Case cases[] = {
      {"no files", {}},
      {"two files with one bare name", {a, sameName}},
      {"missing file", {a, dir.filePath(QStringLiteral("missing.db"))}},
      {"a directory", {dir.filePath(QStringLiteral("adir"))}},
  };
  for (const Case& c : cases) {
    const QString archive = dir.filePath(QStringLiteral("out.lzh"));
    EXPECT_THROW(platform::WriteArchive(archive, c.files), ArchiveError) << c.name;
    EXPECT_FALSE(QFileInfo::exists(archive)) << c.name;
  }
  EXPECT_THROW(platform::WriteArchive(dir.filePath(QStringLiteral("no/such/dir/x.lzh")), {a}), ArchiveError);
  EXPECT_THROW(platform::WriteArchive(dir.filePath(QStringLiteral("adir")), {a}, true), ArchiveError);
}

TEST(ArchiveRoundTrip, VerifyNoticesEveryKindOfDifference) {
  QTemporaryDir dir;
  const QString a = WriteFile(dir, QStringLiteral("a.db"), QByteArray("alpha ").repeated(300));
  const QString b = WriteFile(dir, QStringLiteral("b.db"), QByteArray("bravo ").repeated(300));
  const QString archive = dir.filePath(QStringLiteral("x.lzh"));
  const auto written = platform::WriteArchive(archive, {a, b});
  ASSERT_NO_THROW(platform::VerifyArchive(archive, written));

  struct Case {
    const char* name;
    std::function<void(QVector<ArchiveMember>&)> change;
  };
  const Case cases[] = {
      {"size", [](auto& m) { m[0].size += 1; }},
      {"CRC", [](auto& m) { m[1].crc ^= 0x0100; }},
      {"a member not in the archive", [](auto& m) { m.push_back(m[0]); m.back().name = "c.db"; }},
      {"a member in the archive not expected", [](auto& m) { m.removeLast(); }},
      {"a name", [](auto& m) { m[0].name = "A.db"; }},
  };
  for (const Case& c : cases) {
    auto expected = written;
    c.change(expected);
    EXPECT_THROW(platform::VerifyArchive(archive, expected), ArchiveError) << c.name;
  }
}

TEST(ArchiveExpand, FilterOnNamePrefixAndReplacingFiles) {
  QTemporaryDir dir;
  QStringList files;
  for (const char* name : {"pos_0301.db", "pos_0302.db", "sms_0301.db", "log.txt"})
    files << WriteFile(dir, QString::fromLatin1(name), QByteArray(name).repeated(500));
  const QString archive = dir.filePath(QStringLiteral("20230301.lzh"));
  platform::WriteArchive(archive, files);

  QTemporaryDir out;
  const QString old = WriteFile(out, QStringLiteral("pos_0302.db"), "stale copy");
  const auto onlyPos = [](const QString& n) { return n.startsWith(QLatin1String("pos_")); };
  EXPECT_EQ(platform::ExpandArchive(archive, out.path(), onlyPos, false),
            (QStringList{"pos_0301.db", "pos_0302.db"}));
  EXPECT_EQ(ReadFile(out.filePath(QStringLiteral("pos_0301.db"))), QByteArray("pos_0301.db").repeated(500));
  EXPECT_EQ(ReadFile(old), QByteArray("pos_0302.db").repeated(500));
  EXPECT_FALSE(QFileInfo::exists(out.filePath(QStringLiteral("sms_0301.db"))));
  EXPECT_FALSE(QFileInfo::exists(out.filePath(QStringLiteral("log.txt"))));

  const auto none = [](const QString&) { return false; };
  EXPECT_TRUE(platform::ExpandArchive(archive, out.path(), none).isEmpty());
}

TEST(ArchiveExpand, MissingTargetIsMadeOnlyWhenAsked) {
  QTemporaryDir dir;
  const QString archive = dir.filePath(QStringLiteral("a.lzh"));
  platform::WriteArchive(archive, {WriteFile(dir, QStringLiteral("a.db"), "a")});
  const QString target = dir.filePath(QStringLiteral("new/deeper"));
  EXPECT_THROW(platform::ExpandArchive(archive, target, {}, false), ArchiveError);
  EXPECT_FALSE(QFileInfo::exists(target));
  EXPECT_EQ(platform::ExpandArchive(archive, target), QStringList{"a.db"});
  EXPECT_EQ(ReadFile(target + QStringLiteral("/a.db")), QByteArray("a"));
}

}  // namespace
