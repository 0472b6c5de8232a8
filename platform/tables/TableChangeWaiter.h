#pragma once

#include <QString>

#include <chrono>

#include "platform/tables/Database.h"

namespace platform {

// Lets a poller thread sleep until a table's files change instead of looking
// every few milliseconds: on SQLite inotify watches on the table's file and
// its write-ahead log (and on the data directory for their coming and going). Where the engine has no files
// to watch (PostgreSQL) or the watch cannot be set up, Available() is false
// and the caller keeps polling. One thread waits; Wake() may come from any.
class TableChangeWaiter {
 public:
  TableChangeWaiter(const Database& db, const QString& table);
  ~TableChangeWaiter();

  TableChangeWaiter(const TableChangeWaiter&) = delete;
  TableChangeWaiter& operator=(const TableChangeWaiter&) = delete;

  bool Available() const { return inotify_ >= 0 && wake_ >= 0; }
  // Returns when the table's files changed, Wake() was called or `timeout`
  // passed (true for the first two). Without a watch it only sleeps.
  bool Wait(std::chrono::milliseconds timeout);
  void Wake();

 private:
  void WatchFiles();

  int inotify_ = -1;
  int wake_ = -1;  // eventfd
  QByteArray file_, wal_;          // names in the directory
  QByteArray filePath_, walPath_;  // full paths
};

}  // namespace platform
