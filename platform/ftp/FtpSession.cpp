#include "platform/ftp/FtpSession.h"

#include "platform/ftp/FtpPath.h"

#include <QFile>
#include <QFileInfo>

#include <curl/curl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

namespace platform {

namespace {

qint64 NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

CURL* Handle(void* p) { return static_cast<CURL*>(p); }

long Seconds(std::chrono::milliseconds ms) {
  return std::max<long>(1, static_cast<long>((ms.count() + 999) / 1000));
}

bool IsSocks(FtpConnectionType type) {
  return type == FtpConnectionType::Socks4 || type == FtpConnectionType::Socks4a ||
         type == FtpConnectionType::Socks5;
}

FtpError ErrorOf(CURLcode code) {
  switch (code) {
    case CURLE_OK: return FtpError::None;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return FtpError::BadName;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_PROXY: return FtpError::ConnectFailed;
    case CURLE_LOGIN_DENIED: return FtpError::LoginRefused;
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_QUOTE_ERROR:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_FTP_COULDNT_SET_TYPE:
    case CURLE_FTP_COULDNT_USE_REST:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT: return FtpError::Refused;
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_FTP_ACCEPT_TIMEOUT: return FtpError::Timeout;
    case CURLE_PARTIAL_FILE: return FtpError::Incomplete;
    case CURLE_WRITE_ERROR:
    case CURLE_BAD_DOWNLOAD_RESUME: return FtpError::LocalFile;
    case CURLE_ABORTED_BY_CALLBACK: return FtpError::Cancelled;
    default: return FtpError::ConnectionLost;
  }
}

}  // namespace

// What the callbacks of one call collect.
struct FtpSession::Call {
  const std::atomic<bool>* cancel = nullptr;
  std::atomic<qint64>* activity = nullptr;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  QByteArray lastReply;        // the last reply line: "550 No such file."
  int lastCode = 0;
  qint64 lastSizeReply = -1;   // the number of the last "213 <n>" (SIZE) reply
  curl_off_t lastNow = 0;
  std::function<bool(const char*, size_t)> onData;  // false: stop with a write error
};

namespace {

// libcurl hands every line of the server's replies to the header callback.
size_t OnReply(char* data, size_t size, size_t count, void* user) {
  auto* call = static_cast<FtpSession::Call*>(user);
  const size_t n = size * count;
  QByteArray line = QByteArray(data, static_cast<qsizetype>(n)).trimmed();
  // The last line of a reply is "ddd text"; "ddd-text" opens a multi-line one.
  if (line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
      std::isdigit(static_cast<unsigned char>(line[1])) &&
      std::isdigit(static_cast<unsigned char>(line[2])) && (line.size() == 3 || line[3] == ' ')) {
    call->lastCode = line.left(3).toInt();
    call->lastReply = line;
    if (call->lastCode == 213) {
      bool ok = false;
      const qint64 value = line.mid(4).trimmed().toLongLong(&ok);
      if (ok) call->lastSizeReply = value;
    }
  }
  call->activity->store(NowMs());
  return n;
}

size_t OnData(char* data, size_t size, size_t count, void* user) {
  auto* call = static_cast<FtpSession::Call*>(user);
  const size_t n = size * count;
  call->activity->store(NowMs());
  if (call->onData && !call->onData(data, n)) return 0;
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) {
  auto* call = static_cast<FtpSession::Call*>(user);
  if (now != call->lastNow) {
    call->lastNow = now;
    call->activity->store(NowMs());
  }
  return call->cancel->load() ? 1 : 0;
}

}  // namespace

FtpSession::FtpSession(const std::atomic<bool>& cancel, std::atomic<qint64>& activity)
    : m_cancel(cancel), m_activity(activity), m_call(std::make_unique<Call>()) {}

FtpSession::~FtpSession() { closeHandle(); }

QString FtpSession::redact(QString text) const {
  for (const QString& secret : {m_settings.password, m_settings.proxyPassword})
    if (!secret.isEmpty()) text.replace(secret, QStringLiteral("****"));
  return text;
}

FtpResult FtpSession::notOpen(FtpRequest request, const QString& name) const {
  FtpResult r;
  r.request = request;
  r.name = name;
  r.error = FtpError::NotConnected;
  r.text = QStringLiteral("%1 %2: not connected").arg(QLatin1String(FtpRequestName(request)), name);
  return r;
}

bool FtpSession::rejectName(FtpResult& result, const QString& name) const {
  if (FtpNameIsSafe(name)) return false;
  result.error = FtpError::BadName;
  result.text = QStringLiteral("%1: the name is empty or holds CR, LF or NUL")
                    .arg(QLatin1String(FtpRequestName(result.request)));
  return true;
}

void FtpSession::setUp(const QByteArray& url) {
  CURL* h = Handle(m_curl);
  curl_easy_reset(h);
  *m_call = Call{};
  m_call->cancel = &m_cancel;
  m_call->activity = &m_activity;

  const auto& s = m_settings;
  curl_easy_setopt(h, CURLOPT_URL, url.constData());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(h, CURLOPT_USERNAME, s.user.toUtf8().constData());
  curl_easy_setopt(h, CURLOPT_PASSWORD, s.password.toUtf8().constData());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_call->errorBuffer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnReply);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, m_call.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnData);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, m_call.get());
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, m_call.get());

  // The time-out bounds every wait for the server, not a whole transfer.
  const long timeoutMs = static_cast<long>(s.timeout.count());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, Seconds(s.timeout));
  curl_easy_setopt(h, CURLOPT_ACCEPTTIMEOUT_MS, timeoutMs);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, Seconds(s.timeout));

  // One connection, kept however long the caller idles between calls
  // (libcurl's default would drop one idle for two minutes and log in anew).
  curl_easy_setopt(h, CURLOPT_MAXCONNECTS, 1L);
  curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, static_cast<long>(INT_MAX));
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);

  if (IsSocks(s.connectionType)) {
    const long type = s.connectionType == FtpConnectionType::Socks4    ? CURLPROXY_SOCKS4
                      : s.connectionType == FtpConnectionType::Socks4a ? CURLPROXY_SOCKS4A
                                                                        : CURLPROXY_SOCKS5;
    curl_easy_setopt(h, CURLOPT_PROXY, s.proxyHost.toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_PROXYPORT, static_cast<long>(s.proxyPort));
    curl_easy_setopt(h, CURLOPT_PROXYTYPE, type);
    if (!s.proxyUser.isEmpty())
      curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, s.proxyUser.toUtf8().constData());
    if (!s.proxyPassword.isEmpty())
      curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, s.proxyPassword.toUtf8().constData());
  } else {
    // An empty proxy also keeps ftp_proxy / all_proxy of the environment out.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
  }
  // "-": PORT/EPRT with the address the control connection uses.
  if (s.dataMode == FtpDataMode::Active) curl_easy_setopt(h, CURLOPT_FTPPORT, "-");
  m_activity.store(NowMs());
}

int FtpSession::perform() { return curl_easy_perform(Handle(m_curl)); }

FtpResult FtpSession::finish(FtpResult r, int code) {
  const auto c = static_cast<CURLcode>(code);
  r.replyCode = m_call->lastCode;
  if (c != CURLE_OK) {
    if (r.error == FtpError::None) r.error = ErrorOf(c);
    QString detail = QString::fromUtf8(m_call->errorBuffer).trimmed();
    if (detail.isEmpty()) detail = QString::fromUtf8(curl_easy_strerror(c));
    if (!m_call->lastReply.isEmpty() && r.error != FtpError::ConnectFailed)
      detail += QStringLiteral("; last reply: ") + QString::fromUtf8(m_call->lastReply);
    r.text = QStringLiteral("%1 %2: %3").arg(QLatin1String(FtpRequestName(r.request)), r.name, detail);
  } else if (r.text.isEmpty()) {
    r.text = QStringLiteral("%1 %2: ok").arg(QLatin1String(FtpRequestName(r.request)), r.name);
  }
  r.text = redact(r.text);
  return r;
}

void FtpSession::closeHandle() {
  if (!m_curl) return;
  CURL* h = Handle(m_curl);
  // Cleaning up sends QUIT on a live connection and waits for its reply:
  // without callbacks, and no longer than the time-out.
  curl_easy_reset(h);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, Seconds(m_settings.timeout));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(m_settings.timeout.count()));
  curl_easy_cleanup(h);
  m_curl = nullptr;
  m_folder.clear();
}

// libcurl closes a control connection that it no longer trusts (a time-out,
// a reply it could not read); the session ends with it.
void FtpSession::checkConnectionKept() {
  curl_socket_t socket = CURL_SOCKET_BAD;
  if (curl_easy_getinfo(Handle(m_curl), CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK ||
      socket == CURL_SOCKET_BAD)
    closeHandle();
}

bool FtpSession::stillOpen() {
  if (!m_curl) return false;
  curl_socket_t socket = CURL_SOCKET_BAD;
  if (curl_easy_getinfo(Handle(m_curl), CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK ||
      socket == CURL_SOCKET_BAD) {
    closeHandle();
    return false;
  }
  pollfd p{socket, POLLIN, 0};
  const int ready = ::poll(&p, 1, 0);
  if (ready == 0) return true;
  bool alive = true;
  if (ready < 0) {
    alive = errno == EINTR;
  } else if (p.revents & (POLLERR | POLLNVAL)) {
    alive = false;
  } else {
    // Readable while idle: end of stream, or the server's notice that it is
    // closing ("421 Timeout."). Peeking leaves the bytes where they were.
    char head[4] = {};
    const ssize_t n = ::recv(socket, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) alive = false;
    else if (n < 0) alive = errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    else alive = !(n >= 3 && std::memcmp(head, "421", 3) == 0);
  }
  if (!alive) closeHandle();
  return alive;
}

FtpResult FtpSession::open(const FtpSettings& settings) {
  closeHandle();
  m_settings = settings;
  m_serverUrl = FtpServerUrl(settings.host, settings.port);
  FtpResult r;
  r.request = FtpRequest::Connect;
  r.name = settings.host;
  if (settings.connectionType == FtpConnectionType::FtpProxy) {
    r.error = FtpError::Unsupported;
    r.text = QStringLiteral("connect %1: an FTP proxy (gateway login) is not supported; "
                            "use a direct connection or a SOCKS proxy")
                 .arg(settings.host);
    return r;
  }
  if (IsSocks(settings.connectionType) && settings.dataMode == FtpDataMode::Active) {
    r.error = FtpError::Unsupported;
    r.text = QStringLiteral("connect %1: an active data connection cannot go through a SOCKS "
                            "proxy; use passive mode")
                 .arg(settings.host);
    return r;
  }
  if (IsSocks(settings.connectionType) && settings.proxyHost.isEmpty()) {
    r.error = FtpError::BadName;
    r.text = QStringLiteral("connect %1: no proxy host").arg(settings.host);
    return r;
  }
  if (!FtpNameIsSafe(settings.host) || settings.host.contains(QLatin1Char('/')) ||
      !FtpNameIsSafe(settings.user) || settings.password.contains(QLatin1Char('\n')) ||
      settings.password.contains(QLatin1Char('\r'))) {
    r.error = FtpError::BadName;
    r.text = redact(QStringLiteral("connect %1: bad host, user or password").arg(settings.host));
    return r;
  }
  m_curl = curl_easy_init();
  if (!m_curl) {
    r.error = FtpError::ConnectFailed;
    r.text = QStringLiteral("connect %1: libcurl could not start").arg(settings.host);
    return r;
  }
  // A request without body on the server's root folder logs in and stops.
  setUp(m_serverUrl + '/');
  curl_easy_setopt(Handle(m_curl), CURLOPT_NOBODY, 1L);
  r = finish(r, perform());
  if (r.ok()) {
    r.text = QStringLiteral("connect %1: logged in as %2").arg(settings.host, settings.user);
    checkConnectionKept();
    if (!isOpen()) {
      r.error = FtpError::ConnectionLost;
      r.text = QStringLiteral("connect %1: the server closed the connection").arg(settings.host);
    }
  } else {
    closeHandle();
  }
  return r;
}

FtpResult FtpSession::changeDir(const QString& folder) {
  if (!isOpen()) return notOpen(FtpRequest::ChangeDir, folder);
  FtpResult r;
  r.request = FtpRequest::ChangeDir;
  r.name = folder;
  if (rejectName(r, folder)) return r;
  const QString target = FtpJoinFolder(m_folder, folder);
  setUp(FtpFolderUrl(m_serverUrl, target));
  curl_easy_setopt(Handle(m_curl), CURLOPT_NOBODY, 1L);
  r = finish(r, perform());
  if (r.ok()) m_folder = target;
  checkConnectionKept();
  return r;
}

FtpResult FtpSession::listNames(const LineSink& onLine) {
  if (!isOpen()) return notOpen(FtpRequest::List, m_folder);
  FtpResult r;
  r.request = FtpRequest::List;
  r.name = m_folder;
  setUp(FtpFolderUrl(m_serverUrl, m_folder));
  curl_easy_setopt(Handle(m_curl), CURLOPT_DIRLISTONLY, 1L);

  // Lines end in CRLF or LF alone, and arrive in chunks that split them anywhere.
  QByteArray pending;
  auto emitLine = [&](QByteArray line) {
    if (line.endsWith('\r')) line.chop(1);
    if (line.isEmpty()) return;
    const QString text = QString::fromUtf8(line);
    r.names << text;
    if (onLine) onLine(text);
  };
  m_call->onData = [&](const char* data, size_t n) {
    pending.append(data, static_cast<qsizetype>(n));
    qsizetype start = 0;
    for (qsizetype end; (end = pending.indexOf('\n', start)) >= 0; start = end + 1)
      emitLine(pending.mid(start, end - start));
    pending.remove(0, start);
    return true;
  };
  const int code = perform();
  if (code == CURLE_OK) emitLine(pending);
  m_call->onData = nullptr;
  r = finish(r, code);
  checkConnectionKept();
  return r;
}

FtpResult FtpSession::size(const QString& name) {
  if (!isOpen()) return notOpen(FtpRequest::Size, name);
  FtpResult r;
  r.request = FtpRequest::Size;
  r.name = name;
  if (rejectName(r, name)) return r;
  // Without a body libcurl sends TYPE I and SIZE (and REST 0), and takes a
  // failed SIZE for "size not known": the reply tells which it was.
  setUp(FtpFileUrl(m_serverUrl, m_folder, name));
  curl_easy_setopt(Handle(m_curl), CURLOPT_NOBODY, 1L);
  r = finish(r, perform());
  if (r.ok()) {
    curl_off_t length = -1;
    curl_easy_getinfo(Handle(m_curl), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0) {
      r.size = length;
      r.text = QStringLiteral("size %1: %2 bytes").arg(name).arg(length);
    } else {
      r.error = FtpError::Refused;
      r.text = redact(QStringLiteral("size %1: no size; last reply: %2")
                          .arg(name, QString::fromUtf8(m_call->lastReply)));
    }
  }
  checkConnectionKept();
  return r;
}

FtpResult FtpSession::retrieve(const QString& name, const QString& localPath, bool resume) {
  const FtpRequest request = resume ? FtpRequest::Resume : FtpRequest::Retrieve;
  if (!isOpen()) return notOpen(request, name);
  FtpResult r;
  r.request = request;
  r.name = name;
  if (rejectName(r, name)) return r;
  if (localPath.isEmpty()) {
    r.error = FtpError::LocalFile;
    r.text = QStringLiteral("%1 %2: no local file").arg(QLatin1String(FtpRequestName(request)), name);
    return r;
  }
  // libcurl can only stop a RETR by closing the control connection, so a
  // local file that cannot be written is found out before asking.
  const QFileInfo info(localPath);
  const QFileInfo folder(info.absolutePath());
  if (info.exists() ? !info.isFile() || !info.isWritable() : !folder.isDir() || !folder.isWritable()) {
    r.error = FtpError::LocalFile;
    r.text = QStringLiteral("%1 %2: local file %3 cannot be written")
                 .arg(QLatin1String(FtpRequestName(request)), name, localPath);
    return r;
  }
  const qint64 offset = resume && info.exists() ? info.size() : 0;
  const QIODevice::OpenMode mode =
      resume ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate;

  // The local file is opened at the first byte, so that a RETR the server
  // refuses leaves no empty file behind.
  QFile file(localPath);
  QString fileError;
  auto openFile = [&] {
    if (file.isOpen()) return true;
    if (file.open(mode)) return true;
    fileError = file.errorString();
    return false;
  };
  setUp(FtpFileUrl(m_serverUrl, m_folder, name));
  if (offset > 0) curl_easy_setopt(Handle(m_curl), CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(offset));
  m_call->onData = [&](const char* data, size_t n) {
    if (!openFile()) return false;
    const qint64 written = file.write(data, static_cast<qint64>(n));
    if (written > 0) r.bytes += written;
    if (written != static_cast<qint64>(n)) {
      fileError = file.errorString();
      return false;
    }
    return true;
  };
  int code = perform();
  m_call->onData = nullptr;
  const qint64 remoteSize = m_call->lastSizeReply;
  if (code == CURLE_OK && !openFile()) code = CURLE_WRITE_ERROR;  // an empty file, or nothing left to resume
  if (file.isOpen() && !file.flush() && code == CURLE_OK) {
    fileError = file.errorString();
    code = CURLE_WRITE_ERROR;
  }
  file.close();
  r.size = remoteSize;
  r = finish(r, code);
  if (!fileError.isEmpty()) {
    r.error = FtpError::LocalFile;
    r.text = redact(QStringLiteral("%1 %2: local file %3: %4")
                        .arg(QLatin1String(FtpRequestName(request)), name, localPath, fileError));
  } else if (code == CURLE_BAD_DOWNLOAD_RESUME) {
    r.text = redact(QStringLiteral("resume %1: the local file (%2 bytes) is longer than the remote one")
                        .arg(name)
                        .arg(offset));
  } else if (r.ok() && remoteSize >= 0 && offset + r.bytes != remoteSize) {
    // The data connection closed early although the server said the transfer was complete.
    r.error = FtpError::Incomplete;
    r.text = QStringLiteral("%1 %2: %3 of %4 bytes arrived")
                 .arg(QLatin1String(FtpRequestName(request)), name)
                 .arg(offset + r.bytes)
                 .arg(remoteSize);
  } else if (r.ok()) {
    r.text = QStringLiteral("%1 %2: %3 bytes").arg(QLatin1String(FtpRequestName(request)), name).arg(r.bytes);
  }
  checkConnectionKept();
  return r;
}

FtpResult FtpSession::remove(const QString& name) {
  if (!isOpen()) return notOpen(FtpRequest::Delete, name);
  FtpResult r;
  r.request = FtpRequest::Delete;
  r.name = name;
  if (rejectName(r, name)) return r;
  // DELE goes after the CWD to the current folder, so the name is relative
  // to it as for the other calls; a 4xx/5xx reply fails the call.
  const QByteArray command = "DELE " + name.toUtf8();
  curl_slist* commands = curl_slist_append(nullptr, command.constData());
  setUp(FtpFolderUrl(m_serverUrl, m_folder));
  curl_easy_setopt(Handle(m_curl), CURLOPT_NOBODY, 1L);
  curl_easy_setopt(Handle(m_curl), CURLOPT_POSTQUOTE, commands);
  r = finish(r, perform());
  curl_easy_setopt(Handle(m_curl), CURLOPT_POSTQUOTE, nullptr);
  curl_slist_free_all(commands);
  checkConnectionKept();
  return r;
}

FtpResult FtpSession::quit() {
  FtpResult r;
  r.request = FtpRequest::Quit;
  r.name = m_settings.host;
  r.text = isOpen() ? QStringLiteral("quit %1: session closed").arg(m_settings.host)
                    : QStringLiteral("quit %1: no session").arg(m_settings.host);
  closeHandle();
  return r;
}

}  // namespace platform
