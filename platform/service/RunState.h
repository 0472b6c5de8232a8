#pragma once

#include "ServiceState.h"

#include <QString>

#include <mutex>
#include <optional>

namespace platform {

// The run file <root>/services/<Name>.run tells a controller whether a
// service process exists, even when its socket does not answer.
//
// The service process creates it, holds a POSIX write lock on it for its whole
// life and keeps "<pid> <state>\n" in it. On a clean stop it deletes the file
// before it exits. So:
//   no file                    -> no service process (stopped);
//   file, lock held            -> the process lives (state as written);
//   file, lock free            -> the process ended without a clean stop:
//                                 it died (crash, kill -9, abort).
// The kernel drops the lock when the process ends however it ends, so a
// recycled pid never makes a dead service look alive.

struct RunStateProbe {
  bool exists = false;
  bool held = false;  // a live process holds the lock
  qint64 pid = 0;     // as written in the file, 0 when unreadable
  std::optional<ServiceState> state;
};

RunStateProbe ProbeRunState(const QString& path);

class RunStateFile {
 public:
  enum class Result { Acquired, HeldByOther, Failed };

  RunStateFile() = default;
  RunStateFile(const RunStateFile&) = delete;
  RunStateFile& operator=(const RunStateFile&) = delete;
  ~RunStateFile();  // releases (deletes the file) when still held

  // Creates or takes over the file (a stale one of a dead process is simply
  // overwritten) and writes the pid with `state`. HeldByOther when a live
  // process holds it.
  Result Acquire(const QString& path, ServiceState state, QString* error);
  // Rewrites the state; any thread.
  void Write(ServiceState state);
  // Deletes the file and drops the lock: the mark of a clean stop.
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  std::mutex mutex_;
  QString path_;
  int fd_ = -1;
};

}  // namespace platform
