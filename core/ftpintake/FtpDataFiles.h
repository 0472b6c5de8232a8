#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace core {

class FtpIntakeHost;

// A unit's message file is one line of at most a few kilobytes: anything
// longer is refused unread, locally and on the server alike.
inline constexpr int kMaxMessageFileSize = 64 * 1024;
// How much of a refused file its Log row shows.
inline constexpr int kRefusedContentShown = 1024;

// The local half of the FTP intake: every complete message file in FTP_Dir
// becomes a Receive row (ProcessDataFiles). Files arrive there from the
// remote half, or straight from a local FTP server.
class FtpDataFiles {
 public:
  explicit FtpDataFiles(FtpIntakeHost& host) : host_(host) {}

  // One pass over FTP_Dir/*.SMG (the extension in capitals), in name order;
  // nothing while the daily archive runs. Empty files, hidden ones (a name
  // starting with '.') and files another program holds locked are left for a
  // later pass, as are files whose row could not be stored (Receive or Users
  // closed, an engine error). Every other file is removed once handled.
  void ProcessDataFiles();

  enum class Sender { Found, Unknown, UsersClosed };
  // The phone of the first Users row whose IMSI equals `imsi` exactly.
  Sender GetPhoneByIMSI(const QString& imsi, QString& phone);

  // True when the file cannot be opened for reading, or another process
  // holds a lock on it (an upload that is still being written: a local FTP
  // server such as vsftpd locks the files it receives).
  static bool IsFileLocked(const QString& path);

 private:
  void ProcessFile(const QString& path, const QString& name);
  // Removes a directory entry that is not a regular file (the entry, never
  // what a link points to).
  void RefuseEntry(const QString& path, const QString& name);
  void Log(int type, const QString& message, const QString& detail);

  FtpIntakeHost& host_;
};

// A message file as read: its bytes (at most kMaxMessageFileSize + 1, so
// that a longer file is seen as such), its size on disk, and whether it is a
// regular file at all (a link or a pipe is never followed or read).
struct MessageFileBytes {
  bool regular = false;
  qint64 size = 0;
  QByteArray bytes;
};
std::optional<MessageFileBytes> ReadMessageFile(const QString& path);

// Text of a unit's file: UTF-8 when the bytes are valid UTF-8, else the
// units' single-byte code page (Windows-1251).
QString DecodeMessageText(const QByteArray& bytes);

// The first line of a message text, without its line end.
QString FirstLine(const QString& text);

}  // namespace core
