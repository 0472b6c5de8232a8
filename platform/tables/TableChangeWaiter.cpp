#include "platform/tables/TableChangeWaiter.h"

#include <QFile>
#include <QFileInfo>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

namespace platform {

namespace {
constexpr std::uint32_t kDirectoryEvents = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM;
constexpr std::uint32_t kFileEvents = IN_MODIFY | IN_CLOSE_WRITE;
}  // namespace

TableChangeWaiter::TableChangeWaiter(const Database& db, const QString& table) {
  if (!db.IsSqlite()) return;
  const QFileInfo file(db.TableFile(table));
  file_ = QFile::encodeName(file.fileName());
  wal_ = file_ + "-wal";
  filePath_ = QFile::encodeName(file.absoluteFilePath());
  walPath_ = filePath_ + "-wal";
  inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // The directory only for files coming and going; writes are watched on the
  // table's own files, so that the other tables' writes wake nobody here.
  if (inotify_ >= 0 &&
      ::inotify_add_watch(inotify_, QFile::encodeName(file.absolutePath()).constData(), kDirectoryEvents) < 0) {
    ::close(inotify_);
    inotify_ = -1;
  }
  WatchFiles();
}

void TableChangeWaiter::WatchFiles() {
  if (inotify_ < 0) return;
  // A file not there yet is watched once its creation is seen.
  for (const QByteArray& path : {filePath_, walPath_}) ::inotify_add_watch(inotify_, path.constData(), kFileEvents);
}

TableChangeWaiter::~TableChangeWaiter() {
  if (inotify_ >= 0) ::close(inotify_);
  if (wake_ >= 0) ::close(wake_);
}

void TableChangeWaiter::Wake() {
  if (wake_ < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
}

bool TableChangeWaiter::Wait(std::chrono::milliseconds timeout) {
  if (!Available()) {
    std::this_thread::sleep_for(timeout);
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, int(left.count()));
    if (ready <= 0) {
      if (ready < 0 && errno == EINTR) continue;
      return false;
    }
    if (fds[1].revents & POLLIN) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t n = ::read(wake_, &count, sizeof count);
      return true;
    }
    // Events of the directory name a file: only the table's own count.
    // Events without a name come from the watches on those files.
    alignas(inotify_event) char buffer[4096];
    bool ours = false, created = false;
    for (;;) {
      const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0) {
          const QByteArray name(event->name);
          if (name == file_ || name == wal_) {
            ours = true;
            if (event->mask & (IN_CREATE | IN_MOVED_TO)) created = true;
          }
        } else if (event->mask & kFileEvents) {
          ours = true;
        }
        at += ssize_t(sizeof(inotify_event)) + event->len;
      }
    }
    if (created) WatchFiles();
    if (ours) return true;
  }
}

}  // namespace platform
