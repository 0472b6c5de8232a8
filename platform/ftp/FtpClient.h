#pragma once

#include "platform/ftp/FtpTypes.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <memory>

namespace platform {

class FtpWorker;

// An FTP client for the thread that owns it. One session (one control
// connection, one login) serves every request from connectToServer() to
// quit(). The network work runs in a worker thread of the client, one
// request at a time in the order given; results come back as signals in the
// owner's thread, so the owner never blocks on the network.
//
// Each request returns an id at once; requestDone() with that id follows.
// waitFor() is the "call and wait" form: it runs the owner's event loop
// until the result is there, or until the server has been silent for the
// time-out, and then gives up on the request.
class FtpClient : public QObject {
  Q_OBJECT

 public:
  using RequestId = quint64;

  explicit FtpClient(QObject* parent = nullptr);
  ~FtpClient() override;

  // Host, user, proxy, data mode and time-out for the next connectToServer().
  void setSettings(const FtpSettings& settings);
  const FtpSettings& settings() const { return m_settings; }
  // The time-out of the requests made from now on (15 s unless set).
  void setTimeout(std::chrono::milliseconds timeout);
  std::chrono::milliseconds timeout() const { return m_settings.timeout; }

  // Whether a session is open, as the signals delivered so far tell it.
  bool isConnected() const { return m_connected; }
  // Requests given and not yet answered.
  int pendingRequests() const { return m_pending; }

  // Opens the control connection and logs in. A failed login is not a
  // session: sessionFailed() and a failed result follow, and the client
  // stays unconnected. A session still open is quit first.
  RequestId connectToServer();
  // CWD; relative to the current folder unless it starts with '/'.
  RequestId changeDir(const QString& folder);
  // NLST of the current folder: listingLine() per name, then the result
  // with all names.
  RequestId listNames();
  RequestId size(const QString& name);
  // RETR into localPath, replacing it.
  RequestId retrieve(const QString& name, const QString& localPath);
  // REST from localPath's current size, then RETR appending to it.
  RequestId resume(const QString& name, const QString& localPath);
  // DELE.
  RequestId remove(const QString& name);
  // QUIT; the session ends (no sessionClosed(): it was asked for).
  RequestId quit();

  // Waits for the result of request `id` while this thread's event loop runs.
  // When the server has sent nothing for the time-out (plus a grace for
  // libcurl's own time-out to answer first), the request is cancelled and a
  // Timeout result returned.
  FtpResult waitFor(RequestId id);

 signals:
  void sessionOpened();
  void sessionFailed(const QString& reason);
  void listingLine(const QString& line);
  void requestDone(const platform::FtpResult& result);
  // The server closed the session, or it broke (not after quit()).
  void sessionClosed();
  // A request failed on the connection itself: time-out, lost connection,
  // broken transfer (a server refusing a command is a failed result only).
  void error(const QString& text);

 private:
  friend class FtpWorker;
  RequestId enqueue(FtpRequest request, const QString& name = {}, const QString& localPath = {});
  void deliver(const FtpResult& result);
  void deliverLine(const QString& line);
  void deliverClosed();

  FtpSettings m_settings;
  bool m_connected = false;
  int m_pending = 0;
  RequestId m_nextId = 1;
  std::deque<FtpResult> m_recent;  // the last results, for a waitFor() that comes late
  std::unique_ptr<FtpWorker> m_worker;
};

}  // namespace platform
