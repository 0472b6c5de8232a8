#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/archive/Archive.h"
#include "platform/archive/Crc16.h"
#include "platform/archive/LhaHeader.h"
#include "platform/archive/Lh5Encoder.h"

namespace platform {
namespace {

constexpr qint64 kMaxMemberSize = 0xFFFFFFFFll;  // the header's 32-bit size fields
constexpr qint64 kReadChunk = 1 << 20;
constexpr qint64 kMinCodedSize = 8;

QString SysError() { return QString::fromLocal8Bit(std::strerror(errno)); }

[[noreturn]] void Fail(const QString& archive, const QString& what) {
  throw ArchiveError(QStringLiteral("Cannot write archive %1: %2").arg(archive, what));
}

struct Source {
  QString path;
  QString name;  // bare name as stored
  quint32 mtime = 0;
};

void WriteAll(QFile& out, const QString& archive, const void* data, qint64 size) {
  if (size > 0 && out.write(static_cast<const char*>(data), size) != size)
    Fail(archive, out.errorString());
}

quint32 UnixTime(const QDateTime& t) {
  return static_cast<quint32>(std::clamp<qint64>(t.toSecsSinceEpoch(), 0, 0xFFFFFFFFll));
}

// Checks the list before anything is written.
QVector<Source> CheckSources(const QString& archive, const QStringList& files) {
  if (files.isEmpty()) Fail(archive, QStringLiteral("no files given"));
  QVector<Source> sources;
  QSet<QString> names;
  for (const QString& path : files) {
    const QFileInfo info(path);
    if (!info.exists()) Fail(archive, QStringLiteral("%1 does not exist").arg(path));
    if (!info.isFile()) Fail(archive, QStringLiteral("%1 is not a regular file").arg(path));
    if (info.size() > kMaxMemberSize) Fail(archive, QStringLiteral("%1 is 4 GiB or larger").arg(path));
    const QString name = info.fileName();
    if (names.contains(name)) Fail(archive, QStringLiteral("two files named %1").arg(name));
    names.insert(name);
    sources.push_back({path, name, UnixTime(info.lastModified())});
  }
  return sources;
}

// Reads `src` from the start to its end in chunks, calling `take` for each.
template <typename Take>
qint64 ReadThrough(QFile& src, const QString& archive, std::vector<std::uint8_t>& buf, Take&& take) {
  qint64 total = 0;
  for (;;) {
    const qint64 n = src.read(reinterpret_cast<char*>(buf.data()), static_cast<qint64>(buf.size()));
    if (n < 0) Fail(archive, QStringLiteral("reading %1: %2").arg(src.fileName(), src.errorString()));
    if (n == 0) return total;
    total += n;
    if (total > kMaxMemberSize) Fail(archive, QStringLiteral("%1 grew to 4 GiB").arg(src.fileName()));
    take(buf.data(), static_cast<std::size_t>(n));
  }
}

ArchiveMember WriteMember(QFile& out, const QString& archive, const Source& s,
                          std::vector<std::uint8_t>& buf) {
  QFile src(s.path);
  if (!src.open(QIODevice::ReadOnly))
    Fail(archive, QStringLiteral("cannot open %1: %2").arg(s.path, src.errorString()));

  lha::MemberHeader h;
  h.name = QFile::encodeName(s.name).toStdString();
  h.mtime = s.mtime;
  std::vector<std::uint8_t> header;
  try {
    header = lha::BuildLevel2Header(h);
  } catch (const std::exception& e) {
    Fail(archive, QStringLiteral("%1: %2").arg(s.name, QString::fromUtf8(e.what())));
  }
  const qint64 headerAt = out.pos();
  WriteAll(out, archive, header.data(), static_cast<qint64>(header.size()));  // placeholder
  const qint64 dataAt = out.pos();

  lha::Lh5Encoder enc;
  std::uint16_t crc = 0;
  const qint64 size = ReadThrough(src, archive, buf, [&](const std::uint8_t* p, std::size_t n) {
    crc = lha::Crc16(p, n, crc);
    enc.Write(p, n);
    auto& coded = enc.Output();
    WriteAll(out, archive, coded.data(), static_cast<qint64>(coded.size()));
    coded.clear();
  });
  enc.Finish();
  WriteAll(out, archive, enc.Output().data(), static_cast<qint64>(enc.Output().size()));
  qint64 compressed = out.pos() - dataAt;

  // libarchive 3.6 rejects -lh5- data shorter than 8 bytes (only inputs of a
  // few bytes code that short), so those are stored too.
  if (compressed >= size || compressed < kMinCodedSize) {
    // Did not shrink (random or already packed data, or empty): store it.
    if (!out.resize(dataAt) || !out.seek(dataAt) || !src.seek(0)) Fail(archive, out.errorString());
    std::uint16_t again = 0;
    const qint64 stored = ReadThrough(src, archive, buf, [&](const std::uint8_t* p, std::size_t n) {
      again = lha::Crc16(p, n, again);
      WriteAll(out, archive, p, static_cast<qint64>(n));
    });
    if (stored != size || again != crc)
      Fail(archive, QStringLiteral("%1 changed while it was read").arg(s.path));
    h.method = "-lh0-";
    compressed = size;
  }
  if (compressed > kMaxMemberSize) Fail(archive, QStringLiteral("%1: coded size passes 4 GiB").arg(s.name));

  h.compressedSize = static_cast<std::uint32_t>(compressed);
  h.originalSize = static_cast<std::uint32_t>(size);
  h.crc = crc;
  header = lha::BuildLevel2Header(h);
  const qint64 endAt = out.pos();
  if (!out.seek(headerAt)) Fail(archive, out.errorString());
  WriteAll(out, archive, header.data(), static_cast<qint64>(header.size()));
  if (!out.seek(endAt)) Fail(archive, out.errorString());

  return ArchiveMember{s.name,
                       size,
                       compressed,
                       QString::fromStdString(h.method),
                       crc,
                       QDateTime::fromSecsSinceEpoch(s.mtime, Qt::UTC)};
}

void SyncDirectory(const QString& dir) {
  const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Moves the finished temporary file into place.
void Publish(const QString& tmp, const QString& archive, bool overwrite) {
  const QByteArray from = QFile::encodeName(tmp), to = QFile::encodeName(archive);
  if (overwrite) {
    if (::rename(from.constData(), to.constData()) != 0) Fail(archive, SysError());
    return;
  }
  // Refuses atomically to replace a file that appeared meanwhile.
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return;
  if (errno == EEXIST) Fail(archive, QStringLiteral("it exists already"));
  if (errno != EINVAL && errno != ENOSYS) Fail(archive, SysError());
  // A file system without RENAME_NOREPLACE: a hard link refuses as well.
  if (::link(from.constData(), to.constData()) == 0) {
    ::unlink(from.constData());
    return;
  }
  if (errno == EEXIST) Fail(archive, QStringLiteral("it exists already"));
  if (QFileInfo::exists(archive)) Fail(archive, QStringLiteral("it exists already"));
  if (::rename(from.constData(), to.constData()) != 0) Fail(archive, SysError());
}

}  // namespace

QVector<ArchiveMember> WriteArchive(const QString& archivePath, const QStringList& files, bool overwrite) {
  const QFileInfo target(archivePath);
  if (target.exists() && !overwrite) Fail(archivePath, QStringLiteral("it exists already"));
  if (target.isDir()) Fail(archivePath, QStringLiteral("it is a directory"));
  const QVector<Source> sources = CheckSources(archivePath, files);

  const QString dir = target.absolutePath();
  QTemporaryFile tmp(dir + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
  if (!tmp.open()) Fail(archivePath, QStringLiteral("cannot create a file in %1: %2").arg(dir, tmp.errorString()));

  QVector<ArchiveMember> members;
  std::vector<std::uint8_t> buf(kReadChunk);
  for (const Source& s : sources) members.push_back(WriteMember(tmp, archivePath, s, buf));
  const char end = static_cast<char>(lha::kEndOfArchive);
  WriteAll(tmp, archivePath, &end, 1);

  if (!tmp.flush() || ::fsync(tmp.handle()) != 0) Fail(archivePath, tmp.errorString());
  tmp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                     QFileDevice::ReadOther);
  const QString tmpPath = tmp.fileName();
  tmp.close();
  Publish(tmpPath, archivePath, overwrite);
  tmp.setAutoRemove(false);
  SyncDirectory(dir);
  return members;
}

}  // namespace platform
