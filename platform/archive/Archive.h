#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <stdexcept>

namespace platform {

// What went wrong with an archive or a file going into or out of one; the
// text names the file and, where there is one, the member.
class ArchiveError : public std::runtime_error {
 public:
  explicit ArchiveError(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  QString Message() const { return message_; }

 private:
  QString message_;
};

// One member of an LHA archive.
struct ArchiveMember {
  QString name;                // path inside the archive ('/'-separated)
  qint64 size = 0;             // original bytes
  qint64 compressedSize = -1;  // bytes stored; -1 when the header was not readable
  QString method;              // "-lh5-", "-lh0-", ...; empty when not known
  quint16 crc = 0;             // CRC-16 of the original bytes
  QDateTime modified;

  bool operator==(const ArchiveMember&) const = default;
};

// Writes an LHA archive of `files` (full paths), each stored under its bare
// file name with a level-2 header and coded -lh5-; a file that does not get
// smaller is stored as is (-lh0-). Files are streamed, not loaded whole.
//
// The archive is built in a temporary file in the same directory, flushed to
// disk and then renamed into place, so `archivePath` is either the complete
// new archive or untouched. An existing archive is replaced only with
// `overwrite`. Refused with ArchiveError: an empty list, two files with the
// same bare name, a file that is missing, not a regular file, unreadable,
// 4 GiB or larger, or that changes while it is read.
//
// Returns the members as written (in the order of `files`), ready for
// VerifyArchive.
QVector<ArchiveMember> WriteArchive(const QString& archivePath, const QStringList& files,
                                    bool overwrite = false);

// The members of an LHA archive, from their headers, in archive order.
// A file that is not a readable LHA archive gives ArchiveError.
QVector<ArchiveMember> ListArchive(const QString& archivePath);

// Expands the member files whose bare name passes `filter` (empty filter:
// all) into `targetDir`, each under its path in the archive; `targetDir` is
// made when `createDirs` is set, else it must exist. A member replaces a file
// of the same name, and only once it has been read whole and its CRC matched.
// Returns the paths expanded, in archive order.
//
// Before anything is written the whole archive is checked; if any member is
// unsafe (an absolute path, a ".." component, a link or device, an empty
// name), the archive is refused as a whole with ArchiveError naming it.
// A damaged member gives ArchiveError; members expanded before it stay.
QStringList ExpandArchive(const QString& archivePath, const QString& targetDir,
                          std::function<bool(const QString&)> filter = {}, bool createDirs = true);

// Reads every member back and checks that the archive holds exactly the
// `expected` members (by name, in any order) with their sizes and CRC-16
// over the bytes read, and that it ends properly. Throws ArchiveError naming
// the first difference.
void VerifyArchive(const QString& archivePath, const QVector<ArchiveMember>& expected);

}  // namespace platform
