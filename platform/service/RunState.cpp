#include "RunState.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// POSIX locks never conflict with their own process, so F_GETLK cannot see a
// lock this process holds; those paths are remembered here instead.
std::mutex heldMutex;
QSet<QString>& HeldHere() {
  static QSet<QString> paths;
  return paths;
}

flock WholeFileLock(short type) {
  flock lock{};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

void ParseContent(const QByteArray& content, RunStateProbe* probe) {
  const QList<QByteArray> fields = content.simplified().split(' ');
  if (fields.size() >= 1) probe->pid = fields[0].toLongLong();
  if (fields.size() >= 2) probe->state = ParseServiceState(QString::fromLatin1(fields[1]));
}

}  // namespace

RunStateProbe ProbeRunState(const QString& path) {
  RunStateProbe probe;
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return probe;
  probe.exists = true;
  char buffer[128];
  const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
  if (n > 0) ParseContent(QByteArray(buffer, int(n)), &probe);
  {
    std::lock_guard guard(heldMutex);
    probe.held = HeldHere().contains(path);
  }
  if (!probe.held) {
    flock lock = WholeFileLock(F_WRLCK);
    if (::fcntl(fd, F_GETLK, &lock) == 0) probe.held = lock.l_type != F_UNLCK;
  }
  if (!probe.held) {
    // A clean stop unlinks the file before it drops the lock. If we opened
    // it just before the unlink, the lock is free now but the name is gone
    // (or names a newer file): that is a stop, not a dead process.
    struct stat byFd {}, byPath {};
    if (::fstat(fd, &byFd) != 0 || ::stat(native.constData(), &byPath) != 0 || byFd.st_ino != byPath.st_ino ||
        byFd.st_dev != byPath.st_dev)
      probe = RunStateProbe{};
    // No pid yet: a starting process has created the file and is about to
    // lock it; nothing has died.
    if (probe.pid == 0) probe = RunStateProbe{};
  }
  ::close(fd);
  return probe;
}

RunStateFile::~RunStateFile() { Release(); }

RunStateFile::Result RunStateFile::Acquire(const QString& path, ServiceState state, QString* error) {
  {
    std::lock_guard guard(heldMutex);
    if (HeldHere().contains(path)) {
      if (error) *error = QStringLiteral("%1 is held by this process").arg(path);
      return Result::HeldByOther;
    }
  }
  const QByteArray native = QFile::encodeName(path);
  // A process that stops cleanly deletes the file while we may have it open;
  // a lock on a deleted file guards nothing, so check the inode and retry.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (error) *error = QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
      return Result::Failed;
    }
    flock lock = WholeFileLock(F_WRLCK);
    if (::fcntl(fd, F_SETLK, &lock) != 0) {
      const int code = errno;
      ::close(fd);
      if (code == EACCES || code == EAGAIN) {
        if (error) *error = QStringLiteral("%1 is held by a running process").arg(path);
        return Result::HeldByOther;
      }
      if (error) *error = QStringLiteral("cannot lock %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(code)));
      return Result::Failed;
    }
    struct stat byFd {}, byPath {};
    if (::fstat(fd, &byFd) == 0 && ::stat(native.constData(), &byPath) == 0 && byFd.st_ino == byPath.st_ino &&
        byFd.st_dev == byPath.st_dev) {
      {
        std::lock_guard guard(mutex_);
        fd_ = fd;
        path_ = path;
      }
      {
        std::lock_guard guard(heldMutex);
        HeldHere().insert(path);
      }
      Write(state);
      return Result::Acquired;
    }
    ::close(fd);
  }
  if (error) *error = QStringLiteral("%1 keeps being replaced").arg(path);
  return Result::Failed;
}

void RunStateFile::Write(ServiceState state) {
  std::lock_guard guard(mutex_);
  if (fd_ < 0) return;
  const QByteArray line = QByteArray::number(qint64(::getpid())) + ' ' + ServiceStateName(state).toLatin1() + '\n';
  // Nothing to do about a failed write: a reader then sees the older state
  // and still learns from the lock whether the process lives.
  const bool written = ::pwrite(fd_, line.constData(), size_t(line.size()), 0) == line.size() &&
                       ::ftruncate(fd_, line.size()) == 0;
  (void)written;
}

void RunStateFile::Release() {
  std::lock_guard guard(mutex_);
  if (fd_ < 0) return;
  // Unlink before the lock drops, so nobody sees a free lock on a file that
  // is still there and takes it for a crash.
  ::unlink(QFile::encodeName(path_).constData());
  ::close(fd_);
  fd_ = -1;
  std::lock_guard heldGuard(heldMutex);
  HeldHere().remove(path_);
}

}  // namespace platform
