#pragma once

// Internal to the table layer: checkpoints one SQLite table's write-ahead log
// from a thread of its own.

#include <QString>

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
class WalCheckpointer {
 public:
  static constexpr qint64 kLogBytes = 4 << 20;

  WalCheckpointer(Database db, QString table);
  ~WalCheckpointer();  // stops and waits for the thread

  WalCheckpointer(const WalCheckpointer&) = delete;
  WalCheckpointer& operator=(const WalCheckpointer&) = delete;

  void Poke();

 private:
  void Run();

  Database db_;
  QString table_;
  QString walFile_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool poked_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace platform::detail
