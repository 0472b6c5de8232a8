#include "core/ftpintake/FtpDataFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>

#include "core/config/CoreSettings.h"
#include "core/ftpintake/FtpIntakeHost.h"
#include "core/ftpintake/FtpIntakeTexts.h"
#include "core/ftpintake/MessageFileName.h"
#include "core/tables/CodedValues.h"
#include "core/tables/SharedTables.h"

namespace core {

namespace ft = ftptexts;

std::optional<MessageFileBytes> ReadMessageFile(const QString& path) {
  MessageFileBytes file;
  // Not through a link, and without waiting on a pipe.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) return file;  // a symbolic link
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  file.size = st.st_size;
  file.regular = S_ISREG(st.st_mode);
  if (file.regular) {
    file.bytes.resize(kMaxMessageFileSize + 1);
    qint64 got = 0;
    while (got < file.bytes.size()) {
      const ssize_t n = ::read(fd, file.bytes.data() + got, size_t(file.bytes.size() - got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ::close(fd);
        return std::nullopt;
      }
      if (n == 0) break;
      got += n;
    }
    file.bytes.truncate(got);
    file.size = std::max(file.size, got);
  }
  ::close(fd);
  return file;
}

QString DecodeMessageText(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8(bytes);
  if (!utf8.hasError()) return text;
  QStringDecoder cp1251("windows-1251");
  if (!cp1251.isValid()) return text;  // no such codec in this Qt: the UTF-8 reading with its U+FFFD
  return cp1251(bytes);
}

QString FirstLine(const QString& text) {
  qsizetype end = 0;
  while (end < text.size() && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n')) ++end;
  return text.left(end);
}

namespace {

// A refused file's name and the beginning of its content, for its Log row.
QString ContentTrace(const QString& name, const QByteArray& bytes) {
  QByteArray head = bytes.left(kRefusedContentShown);
  if (head.size() < bytes.size()) {
    // Not in the middle of a UTF-8 sequence, which would make the rest look
    // like single-byte text.
    qsizetype start = head.size() - 1;
    while (start > 0 && head.size() - start < 4 && (uchar(head[start]) & 0xC0) == 0x80) --start;
    if (uchar(head[start]) >= 0xC0) head.truncate(start);
  }
  return ft::kFileContent.arg(name, DecodeMessageText(head));
}

QString WithTrace(const QString& detail, const QString& trace) {
  return detail.isEmpty() ? trace : detail + QStringLiteral("\r\n") + trace;
}

}  // namespace

bool FtpDataFiles::IsFileLocked(const QString& path) {
  const QByteArray local = QFile::encodeName(path);
  const int fd = ::open(local.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return true;
  bool locked = false;
  // A POSIX record lock of another process: would a read lock on the whole
  // file (length 0 = to its end) conflict with it?
  struct flock probe {};
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;
  if (::fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type != F_UNLCK) locked = true;
  // A BSD lock held exclusively by another descriptor.
  if (!locked) {
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0)
      locked = true;
    else
      ::flock(fd, LOCK_UN);
  }
  ::close(fd);
  return locked;
}

FtpDataFiles::Sender FtpDataFiles::GetPhoneByIMSI(const QString& imsi, QString& phone) {
  phone.clear();
  platform::Table& users = host_.Tables().UserTable();
  if (!users.IsOpen()) return Sender::UsersClosed;
  if (!users.Locate(QStringLiteral("IMSI"), imsi)) return Sender::Unknown;
  phone = users.Value(QStringLiteral("Phone")).toString();
  return Sender::Found;
}

void FtpDataFiles::Log(int type, const QString& message, const QString& detail) {
  host_.WriteLogMessage(type, message, detail);
}

void FtpDataFiles::ProcessDataFiles() {
  if (host_.ArchiveBusy()) return;
  const QString dirPath = host_.Setting().FTP_Dir;
  if (dirPath.isEmpty()) return;
  QDir dir(dirPath);
  dir.setNameFilters({QLatin1String("*") + QLatin1String(kMessageFileExtension)});
  dir.setFilter(QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive);
  dir.setSorting(QDir::Name);
  for (const QFileInfo& entry : dir.entryInfoList()) {
    const QString name = entry.fileName();
    if (!name.endsWith(QLatin1String(kMessageFileExtension))) continue;
    if (name.startsWith(QLatin1Char('.'))) continue;
    const QString path = entry.absoluteFilePath();
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) continue;  // gone meanwhile
    if (!S_ISREG(st.st_mode)) {
      if (host_.ArchiveBusy()) return;
      RefuseEntry(path, name);
      continue;
    }
    if (st.st_size == 0) continue;
    if (IsFileLocked(path)) continue;
    if (host_.ArchiveBusy()) return;  // the archive began while this pass ran
    ProcessFile(path, name);
  }
}

void FtpDataFiles::RefuseEntry(const QString& path, const QString& name) {
  try {
    Log(tmError, ft::kFileError, ft::kNotRegularFile.arg(name));
  } catch (const std::exception&) {
    return;  // no trace could be written: the entry stays for a later pass
  }
  ::unlink(QFile::encodeName(path).constData());  // never follows a link
}

void FtpDataFiles::ProcessFile(const QString& path, const QString& name) {
  bool remove = true;
  bool stored = false;  // the writer has taken the message
  try {
    Log(tmInformation, ft::kNewMessage, ft::kNewMessageDetail);
    const std::optional<MessageFileBytes> file = ReadMessageFile(path);
    if (!file) {
      Log(tmError, ft::kFileError, ft::kKeptForRetry.arg(name, QStringLiteral("read error")));
      remove = false;
    } else if (!file->regular) {
      // Replaced by a link or a pipe since it was listed.
      Log(tmError, ft::kFileError, ft::kNotRegularFile.arg(name));
      ::unlink(QFile::encodeName(path).constData());
      return;
    } else if (file->bytes.size() > kMaxMessageFileSize) {
      Log(tmError, ft::kFileError,
          WithTrace(ft::kFileTooLarge.arg(name).arg(file->size).arg(kMaxMessageFileSize),
                    ContentTrace(name, file->bytes)));
    } else if (const std::optional<MessageFileInfo> info = ParseMessageFileName(name); !info) {
      Log(tmError, ft::kFileError, WithTrace(ft::kBadFileName, ContentTrace(name, file->bytes)));
    } else {
      QString phone;
      switch (GetPhoneByIMSI(info->imsi, phone)) {
        case Sender::UsersClosed:
          // Nobody can tell whether the sender is registered: the file waits.
          Log(tmError, ft::kFileError, ft::kUsersInactive);
          remove = false;
          break;
        case Sender::Unknown:
          Log(tmWarning, ft::kUnknownSender,
              WithTrace(ft::kUnknownSenderDetail.arg(info->imsi), ContentTrace(name, file->bytes)));
          break;
        case Sender::Found: {
          const QString line = FirstLine(DecodeMessageText(file->bytes));
          // With Receive closed the writer says so in the Log; the message
          // is not lost but waits in its file.
          const bool receiveOpen = host_.Tables().ReceiveTable().IsOpen();
          bool taken = false;
          try {
            taken = host_.StoreReceivedMessage(phone, info->imsi, kFtpPort, line, MessageFileOther(*info));
          } catch (const std::exception& e) {
            Log(tmError, ft::kFileError, ft::kKeptForRetry.arg(name, QString::fromUtf8(e.what())));
            remove = false;
            break;
          }
          if (!receiveOpen) {
            remove = false;
            break;
          }
          stored = true;
          // Stored, or refused by the writer as malformed (its own Log row,
          // and here what the file held): either way the file is done.
          Log(tmInformation, ft::kDeletingStored, taken ? QString() : ContentTrace(name, file->bytes));
          break;
        }
      }
    }
  } catch (const std::exception&) {
    // A Log row could not be written (an engine error). A message already
    // stored must not be stored again; anything else waits for a later pass.
    remove = stored;
  }
  if (remove) QFile::remove(path);
}

}  // namespace core
