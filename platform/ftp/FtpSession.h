#pragma once

#include "platform/ftp/FtpTypes.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace platform {

// One FTP session on one libcurl easy handle. libcurl keeps the control
// connection of a handle open between transfers and reuses it while host,
// port, user and proxy stay the same, so one login serves every call from
// open() to quit(); each call sets up the handle afresh (curl_easy_reset
// keeps live connections) and states the folder of the file in its URL.
// libcurl skips the CWD when the folder is the one it is already in.
//
// Calls block; FtpClient runs them in its worker thread. Not thread-safe.
//
// Connection types: direct and SOCKS4/4A/5 (SOCKS5 with user and password)
// go through libcurl's proxy options, data connections included, which is
// why SOCKS needs passive mode (libcurl has no SOCKS BIND for a PORT data
// connection). An "FTP proxy" (a gateway that takes "USER user@host", SITE
// or OPEN) is a convention of the gateway, not a proxy type of libcurl, so
// open() refuses it rather than quietly connecting direct.
class FtpSession {
 public:
  using LineSink = std::function<void(const QString& line)>;

  // `cancel` set from another thread makes a running call give up;
  // `activity` receives a steady-clock time in ms whenever the server sends
  // something, so that a waiter can tell a slow transfer from a silent one.
  FtpSession(const std::atomic<bool>& cancel, std::atomic<qint64>& activity);
  ~FtpSession();
  FtpSession(const FtpSession&) = delete;
  FtpSession& operator=(const FtpSession&) = delete;

  bool isOpen() const { return m_curl != nullptr; }
  QString folder() const { return m_folder; }
  // The time-out of the calls from now on (open() takes the one of its settings).
  void setTimeout(std::chrono::milliseconds timeout) { m_settings.timeout = timeout; }

  // Connects and logs in (USER, PASS); a session still open is quit first.
  FtpResult open(const FtpSettings& settings);
  // CWD, relative to the current folder unless `folder` starts with '/'.
  FtpResult changeDir(const QString& folder);
  // NLST of the current folder; each line goes to `onLine` as it arrives.
  FtpResult listNames(const LineSink& onLine);
  FtpResult size(const QString& name);
  // RETR into `localPath` (replacing it), or with `resume` REST from the
  // local file's size and RETR appending. A download that breaks off fails
  // and leaves what arrived in the local file.
  FtpResult retrieve(const QString& name, const QString& localPath, bool resume);
  FtpResult remove(const QString& name);
  FtpResult quit();

  // Looks at the idle control connection without sending anything. False,
  // with the session closed, when the server has closed it (or said 421).
  bool stillOpen();

 // What the libcurl callbacks of one call collect (defined with them).
  struct Call;

 private:
  void setUp(const QByteArray& url);
  int perform();
  FtpResult finish(FtpResult result, int code);
  void closeHandle();
  void checkConnectionKept();
  QString redact(QString text) const;
  bool rejectName(FtpResult& result, const QString& name) const;
  FtpResult notOpen(FtpRequest request, const QString& name) const;

  const std::atomic<bool>& m_cancel;
  std::atomic<qint64>& m_activity;
  void* m_curl = nullptr;  // CURL*
  std::unique_ptr<Call> m_call;  // state of the running call, seen by the callbacks
  FtpSettings m_settings;
  QByteArray m_serverUrl;
  QString m_folder;
};

}  // namespace platform
