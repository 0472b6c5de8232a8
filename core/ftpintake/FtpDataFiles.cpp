#include "core/ftpintake/FtpDataFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

std::optional<QString> ReadFirstLine(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray line = file.readLine();
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  return QString::fromUtf8(line);
}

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
    if (entry.size() == 0 || name.startsWith(QLatin1Char('.'))) continue;
    const QString path = entry.absoluteFilePath();
    if (IsFileLocked(path)) continue;
    if (host_.ArchiveBusy()) return;  // the archive began while this pass ran
    ProcessFile(path, name);
  }
}

void FtpDataFiles::ProcessFile(const QString& path, const QString& name) {
  bool remove = true;
  bool stored = false;  // the writer has taken the message
  try {
    Log(tmInformation, ft::kNewMessage, ft::kNewMessageDetail);
    const std::optional<MessageFileInfo> info = ParseMessageFileName(name);
    if (!info) {
      Log(tmError, ft::kFileError, ft::kBadFileName);
    } else {
      QString phone;
      switch (GetPhoneByIMSI(info->imsi, phone)) {
        case Sender::UsersClosed:
          // Nobody can tell whether the sender is registered: the file waits.
          Log(tmError, ft::kFileError, ft::kUsersInactive);
          remove = false;
          break;
        case Sender::Unknown:
          Log(tmWarning, ft::kUnknownSender, ft::kUnknownSenderDetail.arg(info->imsi));
          break;
        case Sender::Found: {
          const std::optional<QString> line = ReadFirstLine(path);
          if (!line) {
            Log(tmError, ft::kFileError,
                ft::kKeptForRetry.arg(name, QStringLiteral("read error")));
            remove = false;
            break;
          }
          // With Receive closed the writer says so in the Log; the message
          // is not lost but waits in its file.
          const bool receiveOpen = host_.Tables().ReceiveTable().IsOpen();
          try {
            host_.StoreReceivedMessage(phone, info->imsi, kFtpPort, *line, MessageFileOther(*info));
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
          // Stored, or refused by the writer as malformed (its own Log row):
          // either way the file is done.
          Log(tmInformation, ft::kDeletingStored, QString());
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
