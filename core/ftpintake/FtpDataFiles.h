#pragma once

#include <QString>

#include <optional>

namespace core {

class FtpIntakeHost;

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
  void Log(int type, const QString& message, const QString& detail);

  FtpIntakeHost& host_;
};

// The first line of a message file (without its CR LF), or nothing when the
// file cannot be read.
std::optional<QString> ReadFirstLine(const QString& path);

}  // namespace core
