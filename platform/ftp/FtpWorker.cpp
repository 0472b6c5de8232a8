#include "platform/ftp/FtpWorker.h"

#include "platform/ftp/FtpClient.h"
#include "platform/ftp/FtpSession.h"

#include <QMetaObject>

#include <chrono>

namespace platform {

namespace {

constexpr auto kIdleLook = std::chrono::milliseconds(250);

qint64 NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

FtpWorker::FtpWorker(FtpClient* owner) : m_owner(owner) {
  m_activity.store(NowMs());
  m_thread = std::thread([this] { run(); });
}

FtpWorker::~FtpWorker() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    m_jobs.clear();
    m_cancel.store(true);
  }
  m_wake.notify_all();
  m_thread.join();
}

void FtpWorker::post(FtpJob job) {
  {
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
  }
  m_wake.notify_all();
}

void FtpWorker::cancel(quint64 id) {
  std::lock_guard lock(m_mutex);
  if (m_running == id)
    m_cancel.store(true);
  else
    m_cancelledJobs.insert(id);
}

void FtpWorker::postResult(FtpResult result) {
  FtpClient* owner = m_owner;
  QMetaObject::invokeMethod(owner, [owner, result] { owner->deliver(result); }, Qt::QueuedConnection);
}

void FtpWorker::postLine(const QString& line) {
  FtpClient* owner = m_owner;
  QMetaObject::invokeMethod(owner, [owner, line] { owner->deliverLine(line); }, Qt::QueuedConnection);
}

void FtpWorker::postClosed() {
  FtpClient* owner = m_owner;
  QMetaObject::invokeMethod(owner, [owner] { owner->deliverClosed(); }, Qt::QueuedConnection);
}

void FtpWorker::run() {
  FtpSession session(m_cancel, m_activity);
  for (;;) {
    FtpJob job;
    bool cancelled = false;
    {
      std::unique_lock lock(m_mutex);
      m_wake.wait_for(lock, kIdleLook, [this] { return m_stopping || !m_jobs.empty(); });
      if (m_stopping) break;
      if (m_jobs.empty()) {
        lock.unlock();
        if (session.isOpen() && !session.stillOpen()) postClosed();
        continue;
      }
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
      cancelled = m_cancelledJobs.erase(job.id) > 0;
      m_running = job.id;
      m_cancel.store(false);
    }
    m_activity.store(NowMs());
    if (cancelled) {
      FtpResult r;
      r.id = job.id;
      r.request = job.request;
      r.name = job.name;
      r.error = FtpError::Cancelled;
      r.text = QStringLiteral("%1 %2: cancelled").arg(QLatin1String(FtpRequestName(job.request)), job.name);
      postResult(r);
    } else {
      execute(session, job);
    }
    std::lock_guard lock(m_mutex);
    m_running = 0;
  }
  session.quit();
}

void FtpWorker::execute(FtpSession& session, const FtpJob& job) {
  bool wasOpen = session.isOpen();
  // A session the server has closed since the last look is reported before
  // the request fails on it.
  if (wasOpen && job.request != FtpRequest::Connect && job.request != FtpRequest::Quit &&
      !session.stillOpen()) {
    postClosed();
    wasOpen = false;
  }
  if (job.request != FtpRequest::Connect) session.setTimeout(job.settings.timeout);
  FtpResult r;
  switch (job.request) {
    case FtpRequest::Connect: r = session.open(job.settings); break;
    case FtpRequest::ChangeDir: r = session.changeDir(job.name); break;
    case FtpRequest::List: r = session.listNames([this](const QString& line) { postLine(line); }); break;
    case FtpRequest::Size: r = session.size(job.name); break;
    case FtpRequest::Retrieve: r = session.retrieve(job.name, job.localPath, false); break;
    case FtpRequest::Resume: r = session.retrieve(job.name, job.localPath, true); break;
    case FtpRequest::Delete: r = session.remove(job.name); break;
    case FtpRequest::Quit: r = session.quit(); break;
  }
  r.id = job.id;
  if (wasOpen && !session.isOpen() && job.request != FtpRequest::Quit && job.request != FtpRequest::Connect)
    postClosed();
  postResult(r);
}

}  // namespace platform
