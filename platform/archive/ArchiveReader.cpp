#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <archive_entry.h>

#include <vector>

#include "platform/archive/Archive.h"
#include "platform/archive/Crc16.h"
#include "platform/archive/LhaHeader.h"
#include "platform/archive/LibArchiveReader.h"

namespace platform {
namespace {

// Method, stored size and CRC are not in libarchive's entry; they are read
// from the member's header, which libarchive locates.
void FillFromHeader(QFile& file, std::int64_t offset, ArchiveMember& m) {
  if (offset < 0 || !file.seek(offset)) return;
  const QByteArray bytes = file.read(512);
  const auto start = lha::ParseHeaderStart(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
  if (!start) return;
  m.method = QString::fromLatin1(start->method.data(), static_cast<qsizetype>(start->method.size()));
  m.compressedSize = start->compressedSize;
  m.crc = start->crc;
}

ArchiveMember FromEntry(const LibArchiveReader& r) {
  ArchiveMember m;
  m.name = r.Path();
  m.size = archive_entry_size(r.Entry());
  m.modified = QDateTime::fromSecsSinceEpoch(archive_entry_mtime(r.Entry()), Qt::UTC);
  return m;
}

QString BareName(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? path : path.mid(slash + 1);
}

// Why a member may not be expanded, or empty when it may. Sample refusals:
// "/etc/passwd", "../x", "a/../../x", a symbolic link "s|/etc".
QString UnsafeReason(const LibArchiveReader& r) {
  const QString path = r.Path();
  const auto type = archive_entry_filetype(r.Entry());
  if (archive_entry_symlink(r.Entry()) || archive_entry_hardlink(r.Entry())) return QStringLiteral("a link");
  if (type != AE_IFREG && type != AE_IFDIR) return QStringLiteral("not a file");
  if (path.isEmpty()) return QStringLiteral("no name");
  if (path.startsWith(QLatin1Char('/'))) return QStringLiteral("an absolute path");
  const QStringList parts = path.split(QLatin1Char('/'));
  if (parts.contains(QStringLiteral(".."))) return QStringLiteral("a path with \"..\"");
  bool onlyDots = true;
  for (const QString& part : parts) onlyDots = onlyDots && (part.isEmpty() || part == QLatin1String("."));
  if (onlyDots && type == AE_IFREG) return QStringLiteral("no name");
  return {};
}

void CheckAllSafe(const QString& archivePath) {
  LibArchiveReader r(archivePath);
  QStringList refused;
  while (r.Next()) {
    const QString why = UnsafeReason(r);
    if (!why.isEmpty()) refused << QStringLiteral("\"%1\" (%2)").arg(r.Path(), why);
    r.Skip();
  }
  if (!refused.isEmpty())
    throw ArchiveError(QStringLiteral("Archive %1 refused: unsafe members %2")
                           .arg(archivePath, refused.join(QStringLiteral(", "))));
}

}  // namespace

QVector<ArchiveMember> ListArchive(const QString& archivePath) {
  LibArchiveReader r(archivePath);
  QFile file(archivePath);
  const bool peek = file.open(QIODevice::ReadOnly);
  QVector<ArchiveMember> members;
  while (r.Next()) {
    ArchiveMember m = FromEntry(r);
    if (peek) FillFromHeader(file, r.HeaderOffset(), m);
    members.push_back(m);
    r.Skip();
  }
  return members;
}

QStringList ExpandArchive(const QString& archivePath, const QString& targetDir,
                          std::function<bool(const QString&)> filter, bool createDirs) {
  CheckAllSafe(archivePath);
  QDir target(targetDir);
  if (!target.exists()) {
    if (!createDirs) throw ArchiveError(QStringLiteral("Cannot expand %1: %2 does not exist").arg(archivePath, targetDir));
    if (!target.mkpath(QStringLiteral(".")))
      throw ArchiveError(QStringLiteral("Cannot expand %1: cannot make %2").arg(archivePath, targetDir));
  }

  LibArchiveReader r(archivePath);
  QStringList expanded;
  while (r.Next()) {
    const QString path = QDir::cleanPath(r.Path());
    if (archive_entry_filetype(r.Entry()) == AE_IFDIR || (filter && !filter(BareName(path)))) {
      r.Skip();
      continue;
    }
    const QString dest = target.filePath(path);
    if (!QFileInfo(dest).dir().mkpath(QStringLiteral(".")))
      r.Fail(QStringLiteral("cannot make the directory for %1").arg(dest));
    QSaveFile out(dest);
    if (!out.open(QIODevice::WriteOnly)) r.Fail(QStringLiteral("cannot write %1: %2").arg(dest, out.errorString()));
    r.ReadData([&](const char* p, std::size_t n) {
      if (out.write(p, static_cast<qint64>(n)) != static_cast<qint64>(n))
        r.Fail(QStringLiteral("cannot write %1: %2").arg(dest, out.errorString()));
    });
    if (!out.commit()) r.Fail(QStringLiteral("cannot write %1: %2").arg(dest, out.errorString()));
    expanded << path;
  }
  return expanded;
}

void VerifyArchive(const QString& archivePath, const QVector<ArchiveMember>& expected) {
  QHash<QString, const ArchiveMember*> wanted;
  for (const ArchiveMember& m : expected) wanted.insert(m.name, &m);
  QHash<QString, bool> seen;

  LibArchiveReader r(archivePath);
  while (r.Next()) {
    const QString name = r.Path();
    const auto it = wanted.constFind(name);
    if (it == wanted.constEnd()) r.Fail(QStringLiteral("not expected in the archive"));
    if (seen.contains(name)) r.Fail(QStringLiteral("held twice"));
    seen.insert(name, true);
    qint64 size = 0;
    std::uint16_t crc = 0;
    r.ReadData([&](const char* p, std::size_t n) {
      crc = lha::Crc16(p, n, crc);
      size += static_cast<qint64>(n);
    });
    const ArchiveMember& want = **it;
    if (size != want.size)
      r.Fail(QStringLiteral("%1 bytes read back, %2 expected").arg(size).arg(want.size));
    if (crc != want.crc)
      r.Fail(QStringLiteral("CRC %1 read back, %2 expected")
                 .arg(crc, 4, 16, QLatin1Char('0'))
                 .arg(want.crc, 4, 16, QLatin1Char('0')));
  }
  for (const ArchiveMember& m : expected)
    if (!seen.contains(m.name))
      throw ArchiveError(QStringLiteral("Archive %1: member %2 is missing").arg(archivePath, m.name));

  // libarchive also accepts an archive cut off right after a member; ours end
  // with the end-of-archive mark.
  QFile file(archivePath);
  if (!file.open(QIODevice::ReadOnly) || file.size() < 1 || !file.seek(file.size() - 1) ||
      file.read(1) != QByteArray(1, static_cast<char>(lha::kEndOfArchive)))
    throw ArchiveError(QStringLiteral("Archive %1 does not end with the end-of-archive mark").arg(archivePath));
}

}  // namespace platform
