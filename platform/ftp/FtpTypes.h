#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <chrono>

namespace platform {

// How the control and data connections reach the server.
enum class FtpConnectionType {
  Direct,
  FtpProxy,  // an FTP gateway (USER user@host, SITE, OPEN): not supported, see FtpSession
  Socks4,
  Socks4a,
  Socks5,
};

// Who opens the data connection: the client (passive, PASV/EPSV) or the
// server (active, PORT/EPRT back to the client).
enum class FtpDataMode { Passive, Active };

struct FtpSettings {
  QString host;
  quint16 port = 21;
  QString user;
  QString password;

  FtpConnectionType connectionType = FtpConnectionType::Direct;
  QString proxyHost;
  quint16 proxyPort = 1080;
  QString proxyUser;
  QString proxyPassword;

  // Passive by default: the client opens every connection itself, which
  // works through SOCKS proxies, NAT and local firewalls alike.
  FtpDataMode dataMode = FtpDataMode::Passive;

  // Longest wait for the server: to connect, for each reply, and for data
  // while a transfer stalls. A transfer that keeps moving may take longer.
  std::chrono::milliseconds timeout{15000};
};

enum class FtpRequest { Connect, ChangeDir, List, Size, Retrieve, Resume, Delete, Quit };

enum class FtpError {
  None,
  NotConnected,    // no session: connect first
  BadName,         // a name or folder that cannot be sent as given
  Unsupported,     // a set-up this client cannot do (see the text)
  ConnectFailed,   // the server or proxy could not be reached
  LoginRefused,    // the server did not accept the user and password
  Refused,         // the server answered the command with an error reply
  Timeout,         // the server stayed silent for the time-out
  ConnectionLost,  // the control or data connection broke
  Incomplete,      // a download ended before the whole file arrived
  LocalFile,       // the local file could not be opened or written
  Cancelled,       // given up by the client (closing, or a wait that ran out)
};

struct FtpResult {
  quint64 id = 0;
  FtpRequest request = FtpRequest::Connect;
  FtpError error = FtpError::None;
  int replyCode = 0;   // the server's last reply code, 0 when none came
  QString text;        // what happened, for a log; never holds a password
  QString name;        // the remote name or folder the request was about
  qint64 size = -1;    // Size: the remote size in bytes
  qint64 bytes = 0;    // Retrieve, Resume: bytes written to the local file
  QStringList names;   // List: the names, in the server's order

  bool ok() const { return error == FtpError::None; }
};

const char* FtpRequestName(FtpRequest request);
const char* FtpErrorName(FtpError error);

}  // namespace platform

Q_DECLARE_METATYPE(platform::FtpResult)
