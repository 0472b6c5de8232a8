#include "platform/ftp/FtpClient.h"

#include "platform/ftp/FtpWorker.h"

#include <QEventLoop>
#include <QTimer>

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace platform {

namespace {

constexpr size_t kRecentResults = 32;
constexpr auto kWaitTick = std::chrono::milliseconds(50);
// libcurl counts its reply time-out in whole seconds; the waiter lets it
// answer first, and gives up only on a worker that stays silent beyond that.
constexpr qint64 kWaitGraceMs = 1500;

qint64 NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

FtpClient::FtpClient(QObject* parent) : QObject(parent) {
  InitCurlOnce();
  m_worker = std::make_unique<FtpWorker>(this);
}

FtpClient::~FtpClient() { m_worker.reset(); }

void FtpClient::setSettings(const FtpSettings& settings) { m_settings = settings; }

void FtpClient::setTimeout(std::chrono::milliseconds timeout) {
  m_settings.timeout = std::max(timeout, std::chrono::milliseconds(1));
}

FtpClient::RequestId FtpClient::enqueue(FtpRequest request, const QString& name, const QString& localPath) {
  FtpJob job;
  job.id = m_nextId++;
  job.request = request;
  job.name = name;
  job.localPath = localPath;
  job.settings = m_settings;
  ++m_pending;
  const RequestId id = job.id;
  m_worker->post(std::move(job));
  return id;
}

FtpClient::RequestId FtpClient::connectToServer() { return enqueue(FtpRequest::Connect, m_settings.host); }
FtpClient::RequestId FtpClient::changeDir(const QString& folder) { return enqueue(FtpRequest::ChangeDir, folder); }
FtpClient::RequestId FtpClient::listNames() { return enqueue(FtpRequest::List); }
FtpClient::RequestId FtpClient::size(const QString& name) { return enqueue(FtpRequest::Size, name); }
FtpClient::RequestId FtpClient::retrieve(const QString& name, const QString& localPath) {
  return enqueue(FtpRequest::Retrieve, name, localPath);
}
FtpClient::RequestId FtpClient::resume(const QString& name, const QString& localPath) {
  return enqueue(FtpRequest::Resume, name, localPath);
}
FtpClient::RequestId FtpClient::remove(const QString& name) { return enqueue(FtpRequest::Delete, name); }
FtpClient::RequestId FtpClient::quit() { return enqueue(FtpRequest::Quit, m_settings.host); }

void FtpClient::deliver(const FtpResult& result) {
  m_pending = std::max(0, m_pending - 1);
  m_recent.push_back(result);
  if (m_recent.size() > kRecentResults) m_recent.pop_front();

  switch (result.request) {
    case FtpRequest::Connect:
      m_connected = result.ok();
      if (result.ok())
        emit sessionOpened();
      else
        emit sessionFailed(result.text);
      break;
    case FtpRequest::Quit: m_connected = false; break;
    default:
      if (result.error == FtpError::Timeout || result.error == FtpError::ConnectionLost ||
          result.error == FtpError::Incomplete)
        emit error(result.text);
      break;
  }
  emit requestDone(result);
}

void FtpClient::deliverLine(const QString& line) { emit listingLine(line); }

void FtpClient::deliverClosed() {
  if (!m_connected) return;
  m_connected = false;
  emit sessionClosed();
}

FtpResult FtpClient::waitFor(RequestId id) {
  for (const FtpResult& r : m_recent)
    if (r.id == id) return r;

  FtpResult out;
  out.id = id;
  if (id == 0 || id >= m_nextId) {
    out.error = FtpError::Cancelled;
    out.text = QStringLiteral("no request %1").arg(id);
    return out;
  }
  bool done = false;
  QEventLoop loop;
  const auto finished = connect(this, &FtpClient::requestDone, &loop, [&](const FtpResult& r) {
    if (r.id != id) return;
    out = r;
    done = true;
    loop.quit();
  });
  const qint64 silence = (m_settings.timeout.count() + 999) / 1000 * 1000 + kWaitGraceMs;
  QTimer tick;
  tick.setInterval(kWaitTick);
  connect(&tick, &QTimer::timeout, &loop, [&] {
    if (NowMs() - m_worker->lastActivityMs() > silence) loop.quit();
  });
  tick.start();
  loop.exec();
  disconnect(finished);
  if (!done) {
    m_worker->cancel(id);
    out.error = FtpError::Timeout;
    out.text = QStringLiteral("request %1: no answer from the server within %2 ms")
                   .arg(id)
                   .arg(m_settings.timeout.count());
  }
  return out;
}

}  // namespace platform
