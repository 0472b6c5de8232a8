#pragma once

// Runs tools/ftp-server/serve.py (and socks.py) on loopback for one test: its own served
// folder and log in a QTemporaryDir, its own free port, stopped by the
// destructor. Every wait is bounded.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <optional>

namespace ftptest {

// Starts `script` (one of this folder) with `args` plus "--port-file", its
// output in `dir`, and waits until it has written its port: the port, or 0
// with `error` set.
inline quint16 StartScript(QProcess& process, const QTemporaryDir& dir, const QString& script,
                           QStringList args, int timeoutMs, QString* error) {
  auto fail = [&](const QString& why) -> quint16 {
    if (error) *error = why;
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(5000);
    }
    return 0;
  };
  auto stderrText = [&] {
    QFile f(dir.filePath(QFileInfo(script).baseName() + QStringLiteral(".stderr")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).right(2000) : QString();
  };
  const QString portFile = dir.filePath(QFileInfo(script).baseName() + QStringLiteral(".port"));
  QFile::remove(portFile);
  args.prepend(script);
  args << QStringLiteral("--port-file") << portFile;
  process.setStandardOutputFile(dir.filePath(QFileInfo(script).baseName() + QStringLiteral(".stdout")));
  process.setStandardErrorFile(dir.filePath(QFileInfo(script).baseName() + QStringLiteral(".stderr")));
  process.start(QStringLiteral(QUILLMAR_FTP_SERVER_PYTHON), args);
  if (!process.waitForStarted(timeoutMs)) return fail(process.errorString());
  QDeadlineTimer deadline(timeoutMs);
  while (!deadline.hasExpired()) {
    QFile f(portFile);
    if (f.open(QIODevice::ReadOnly)) {
      bool ok = false;
      const uint port = f.readAll().trimmed().toUInt(&ok);
      if (ok && port > 0 && port <= 65535) return static_cast<quint16>(port);
    }
    if (process.state() == QProcess::NotRunning) return fail(QStringLiteral("exited: ") + stderrText());
    QThread::msleep(20);
  }
  return fail(QStringLiteral("not ready in time: ") + stderrText());
}

struct FtpServerOptions {
  QString user = QStringLiteral("tester");
  QString password = QStringLiteral("s3cret-Pa55");
  bool refuseLogin = false;
  bool refuseDele = false;
  std::optional<qint64> dropRetrAfter;  // bytes sent before the drop
  std::optional<double> idleTimeoutSeconds;
};

class FtpTestServer {
 public:
  explicit FtpTestServer(FtpServerOptions options = {}) : m_options(std::move(options)) {
    QDir(m_dir.path()).mkpath(QStringLiteral("root"));
  }
  ~FtpTestServer() { stop(); }
  FtpTestServer(const FtpTestServer&) = delete;
  FtpTestServer& operator=(const FtpTestServer&) = delete;

  const FtpServerOptions& options() const { return m_options; }

  // Starts the server and waits (up to `timeoutMs`) until it listens.
  bool start(QString* error = nullptr, int timeoutMs = 10000) {
    auto fail = [&](const QString& why) {
      if (error) *error = why;
      return false;
    };
    if (!m_dir.isValid()) return fail(QStringLiteral("no temporary folder"));
    const QString passwordFile = m_dir.filePath(QStringLiteral("password"));
    {
      QFile f(passwordFile);
      if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return fail(f.errorString());
      f.write(m_options.password.toUtf8() + '\n');
    }
    QStringList args{QStringLiteral("--root"), rootPath(),
                     QStringLiteral("--user"), m_options.user,
                     QStringLiteral("--password-file"), passwordFile,
                     QStringLiteral("--port"), QString::number(m_port),
                     QStringLiteral("--log"), logPath()};
    if (m_options.refuseLogin) args << QStringLiteral("--refuse-login");
    if (m_options.refuseDele) args << QStringLiteral("--refuse-dele");
    if (m_options.dropRetrAfter)
      args << QStringLiteral("--drop-retr-after") << QString::number(*m_options.dropRetrAfter);
    if (m_options.idleTimeoutSeconds)
      args << QStringLiteral("--idle-timeout") << QString::number(*m_options.idleTimeoutSeconds);

    const quint16 port = StartScript(m_process, m_dir, QStringLiteral(QUILLMAR_FTP_SERVER_SCRIPT), args, timeoutMs, error);
    if (port == 0) return false;
    m_port = port;
    return true;
  }

  // Kills the server; the port stays remembered so that a restart reuses it
  // and a client sees it closed in between.
  void stop() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(5000);
    }
  }

  bool isRunning() const { return m_process.state() == QProcess::Running; }
  quint16 port() const { return m_port; }
  QString rootPath() const { return m_dir.filePath(QStringLiteral("root")); }
  QString logPath() const { return m_dir.filePath(QStringLiteral("events.log")); }

  QString path(const QString& relative) const { return rootPath() + QLatin1Char('/') + relative; }

  bool writeFile(const QString& relative, const QByteArray& bytes) const {
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).path());
    QFile f(full);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
  }
  bool mkdir(const QString& relative) const { return QDir().mkpath(path(relative)); }
  bool exists(const QString& relative) const { return QFileInfo::exists(path(relative)); }

  QStringList logLines() const {
    QFile f(logPath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  // Lines of the log whose event (after the connection number) starts with `prefix`.
  QStringList events(const QString& prefix) const {
    QStringList out;
    for (const QString& line : logLines()) {
      const qsizetype space = line.indexOf(QLatin1Char(' '));
      if (space > 0 && line.mid(space + 1).startsWith(prefix)) out << line;
    }
    return out;
  }
  int connectionCount() const { return static_cast<int>(events(QStringLiteral("CONNECT ")).size()); }
  int loginCount() const { return static_cast<int>(events(QStringLiteral("LOGIN ")).size()); }
  // Number of distinct control connections that sent `command` (e.g. "NLST").
  int connectionsThatSent(const QString& command) const {
    QSet<QString> ids;
    for (const QString& line : events(QStringLiteral("CMD ") + command))
      ids.insert(line.section(QLatin1Char(' '), 0, 0));
    return static_cast<int>(ids.size());
  }

 private:
  FtpServerOptions m_options;
  QTemporaryDir m_dir;
  QProcess m_process;
  quint16 m_port = 0;
};

// tools/ftp-server/socks.py: SOCKS4/4A/5 on loopback; logs each tunnel.
class SocksTestProxy {
 public:
  // With a user, SOCKS5 clients must log in (RFC 1929) and SOCKS4 ones send it as their id.
  explicit SocksTestProxy(QString user = {}, QString password = {})
      : m_user(std::move(user)), m_password(std::move(password)) {}
  ~SocksTestProxy() { stop(); }
  SocksTestProxy(const SocksTestProxy&) = delete;
  SocksTestProxy& operator=(const SocksTestProxy&) = delete;

  bool start(QString* error = nullptr, int timeoutMs = 10000) {
    QStringList args{QStringLiteral("--log"), logPath()};
    if (!m_user.isEmpty()) {
      const QString passwordFile = m_dir.filePath(QStringLiteral("socks-password"));
      QFile f(passwordFile);
      if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
      f.write(m_password.toUtf8() + '\n');
      f.close();
      args << QStringLiteral("--user") << m_user << QStringLiteral("--password-file") << passwordFile;
    }
    m_port = StartScript(m_process, m_dir, QStringLiteral(QUILLMAR_SOCKS_PROXY_SCRIPT), args, timeoutMs, error);
    return m_port != 0;
  }
  void stop() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(5000);
    }
  }
  quint16 port() const { return m_port; }
  QString logPath() const { return m_dir.filePath(QStringLiteral("socks.log")); }
  QStringList logLines() const {
    QFile f(logPath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

 private:
  QString m_user;
  QString m_password;
  QTemporaryDir m_dir;
  QProcess m_process;
  quint16 m_port = 0;
};

}  // namespace ftptest
