#pragma once

#include "platform/ftp/FtpClient.h"
#include "tools/ftp-server/FtpTestServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace platform::ftptests {

inline FtpSettings SettingsFor(const ftptest::FtpTestServer& server,
                               std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  FtpSettings s;
  s.host = QStringLiteral("127.0.0.1");
  s.port = server.port();
  s.user = server.options().user;
  s.password = server.options().password;
  s.timeout = timeout;
  return s;
}

// Every signal of a client, in order, as text.
struct Recorder {
  QStringList events;
  QStringList lines;
  int opened = 0, failed = 0, closed = 0, errors = 0;

  explicit Recorder(FtpClient& client) {
    QObject::connect(&client, &FtpClient::sessionOpened, [this] { ++opened, events << "opened"; });
    QObject::connect(&client, &FtpClient::sessionFailed, [this](const QString& why) {
      ++failed;
      events << "failed: " + why;
    });
    QObject::connect(&client, &FtpClient::listingLine, [this](const QString& line) {
      lines << line;
      events << "line: " + line;
    });
    QObject::connect(&client, &FtpClient::requestDone, [this](const FtpResult& r) {
      events << QStringLiteral("done %1 %2 %3: %4")
                    .arg(r.id)
                    .arg(QLatin1String(FtpRequestName(r.request)), QLatin1String(FtpErrorName(r.error)), r.text);
    });
    QObject::connect(&client, &FtpClient::sessionClosed, [this] { ++closed, events << "closed"; });
    QObject::connect(&client, &FtpClient::error, [this](const QString& text) {
      ++errors;
      events << "error: " + text;
    });
  }
};

inline QStringList AllTexts(const Recorder& rec, const QList<FtpResult>& results) {
  QStringList texts = rec.events;
  for (const FtpResult& r : results) texts << r.text;
  return texts;
}

// Runs the event loop until `done` holds or `ms` pass; returns `done()`.
inline bool SpinUntil(const std::function<bool()>& done, int ms = 5000) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

inline QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Bytes that a text-mode transfer would change: every value, CR LF, LF alone.
inline QByteArray BinaryContent(int size) {
  QByteArray out;
  out.reserve(size);
  for (int i = 0; out.size() < size; ++i) {
    if (i % 97 == 0) out += "\r\n";
    if (i % 89 == 0) out += '\n';
    out += static_cast<char>((i * 7 + i / 256) & 0xff);
  }
  out.truncate(size);
  return out;
}

// A TCP port that accepts connections (the kernel completes them) but never
// says a word: a server that hangs.
class SilentListener {
 public:
  SilentListener() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(m_fd, 8) == 0 &&
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      m_port = ntohs(a.sin_port);
  }
  ~SilentListener() {
    if (m_fd >= 0) ::close(m_fd);
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  quint16 port() const { return m_port; }

 private:
  int m_fd = -1;
  quint16 m_port = 0;
};

}  // namespace platform::ftptests

namespace platform::ftptests {

// A client, its signals recorded, a server of its own and a local folder.
class FtpClientFixture : public ::testing::Test {
 protected:
  void startServer(ftptest::FtpServerOptions options = {}) {
    server = std::make_unique<ftptest::FtpTestServer>(std::move(options));
    QString why;
    ASSERT_TRUE(server->start(&why)) << why.toStdString();
    client.setSettings(SettingsFor(*server));
  }
  FtpResult connectClient() { return client.waitFor(client.connectToServer()); }
  QString localPath(const QString& name) const { return local.filePath(name); }

  QTemporaryDir local;
  std::unique_ptr<ftptest::FtpTestServer> server;
  FtpClient client;
  Recorder rec{client};
};

}  // namespace platform::ftptests
