#include "platform/archive/LibArchiveReader.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <vector>

#include "platform/archive/Archive.h"

namespace platform {

LibArchiveReader::LibArchiveReader(const QString& path) : path_(path), a_(archive_read_new()) {
  if (!a_) throw ArchiveError(QStringLiteral("Cannot read archive %1: out of memory").arg(path));
  archive_read_support_format_lha(a_);
  if (archive_read_open_filename(a_, QFile::encodeName(path).constData(), 1 << 16) != ARCHIVE_OK) {
    const QString why = QString::fromLocal8Bit(archive_error_string(a_));
    archive_read_free(a_);
    a_ = nullptr;
    throw ArchiveError(QStringLiteral("Cannot read archive %1: %2").arg(path, why));
  }
}

LibArchiveReader::~LibArchiveReader() {
  if (a_) archive_read_free(a_);
}

void LibArchiveReader::Fail(const QString& what) const {
  const char* why = archive_error_string(a_);
  QString text = QStringLiteral("Cannot read archive %1").arg(path_);
  if (entry_) text += QStringLiteral(", member %1").arg(Path());
  text += QStringLiteral(": ") + what;
  if (why) text += QStringLiteral(": ") + QString::fromLocal8Bit(why);
  throw ArchiveError(text);
}

bool LibArchiveReader::Next() {
  entry_ = nullptr;
  archive_entry* e = nullptr;
  const int r = archive_read_next_header(a_, &e);
  if (r == ARCHIVE_EOF) return false;
  // A warning (a name in a charset that does not convert, say) still gives a
  // usable entry.
  if (r != ARCHIVE_OK && r != ARCHIVE_WARN) Fail(QStringLiteral("bad header"));
  entry_ = e;
  return true;
}

QString LibArchiveReader::Path() const {
  if (!entry_) return {};
  if (const char* utf8 = archive_entry_pathname_utf8(entry_)) return QString::fromUtf8(utf8);
  if (const char* raw = archive_entry_pathname(entry_)) return QFile::decodeName(raw);
  return {};
}

std::int64_t LibArchiveReader::HeaderOffset() const { return archive_read_header_position(a_); }

void LibArchiveReader::ReadData(const std::function<void(const char*, std::size_t)>& take) {
  std::vector<char> buf(1 << 16);
  for (;;) {
    const la_ssize_t n = archive_read_data(a_, buf.data(), buf.size());
    if (n < 0) Fail(QStringLiteral("bad data"));
    if (n == 0) return;
    take(buf.data(), static_cast<std::size_t>(n));
  }
}

void LibArchiveReader::Skip() {
  if (archive_read_data_skip(a_) != ARCHIVE_OK) Fail(QStringLiteral("cannot skip data"));
}

}  // namespace platform
