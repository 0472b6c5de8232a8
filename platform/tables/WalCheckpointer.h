#pragma once

// Internal to the table layer: checkpoints one SQLite table's write-ahead log
// from a thread of its own.

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/tables/Database.h"

namespace platform::detail {

// A writer that commits often would otherwise copy the log into the table
// file itself every thousand pages, with two syncs, in the middle of its
// work. The writer's connection turns its own checkpoints off and pokes this
// one after each commit; once the log has grown past kLogBytes a passive
// checkpoint (one that never waits for readers or the writer) runs here.
// How much the log holds is what the writer's connection last told
// (LogPages); without that, the log file's size, which then has to be cut
// back whenever the log starts anew.
class WalCheckpointer {
 public:
  static constexpr qint64 kLogBytes = 4 << 20;
  static constexpr std::chrono::milliseconds kRetry{50};

  // `pageBytes`: the table file's page size.
  WalCheckpointer(Database db, QString table, qint64 pageBytes);
  ~WalCheckpointer();  // stops and waits for the thread

  WalCheckpointer(const WalCheckpointer&) = delete;
  WalCheckpointer& operator=(const WalCheckpointer&) = delete;

  void Poke();
  // The pages the log holds after the writer's last commit, which pokes
  // (any thread).
  void LogPages(int pages) {
    pages_ = pages;
    Poke();
  }

 private:
  void Run();

  Database db_;
  QString table_;
  QString walFile_;
  qint64 pageBytes_;
  std::atomic<int> pages_{-1};  // -1: not told, the file's size counts
  std::mutex mutex_;
  std::condition_variable wake_;
  bool poked_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace platform::detail
