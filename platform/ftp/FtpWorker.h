#pragma once

#include "platform/ftp/FtpTypes.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

namespace platform {

class FtpClient;
class FtpSession;

struct FtpJob {
  quint64 id = 0;
  FtpRequest request = FtpRequest::Connect;
  QString name;
  QString localPath;
  FtpSettings settings;  // as given when the job was made
};

// The thread of an FtpClient: runs its jobs on one FtpSession, one at a
// time, and hands every line, result and loss of the session back to the
// client's thread as a queued call. While idle with a session open it looks
// at the control connection every quarter second, so that a server closing
// the session is noticed without a request.
class FtpWorker {
 public:
  explicit FtpWorker(FtpClient* owner);
  // Cancels the running job, drops the queued ones, quits and joins.
  ~FtpWorker();
  FtpWorker(const FtpWorker&) = delete;
  FtpWorker& operator=(const FtpWorker&) = delete;

  void post(FtpJob job);
  // Cancels job `id`, queued or running.
  void cancel(quint64 id);
  // Steady-clock ms of the last sign of progress: a job started, the server
  // sent something.
  qint64 lastActivityMs() const { return m_activity.load(); }

 private:
  void run();
  void execute(FtpSession& session, const FtpJob& job);
  void postResult(FtpResult result);
  void postLine(const QString& line);
  void postClosed();

  FtpClient* const m_owner;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<FtpJob> m_jobs;
  std::set<quint64> m_cancelledJobs;
  quint64 m_running = 0;
  bool m_stopping = false;
  std::atomic<bool> m_cancel{false};
  std::atomic<qint64> m_activity{0};
  std::thread m_thread;
};

}  // namespace platform
