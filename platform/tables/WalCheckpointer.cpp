#include "platform/tables/WalCheckpointer.h"

#include <QFileInfo>

#include <memory>

#include "platform/tables/Connection.h"
#include "platform/tables/TableError.h"

namespace platform::detail {

WalCheckpointer::WalCheckpointer(Database db, QString table, qint64 pageBytes)
    : db_(std::move(db)),
      table_(std::move(table)),
      walFile_(db_.TableFile(table_) + QStringLiteral("-wal")),
      pageBytes_(pageBytes) {
  thread_ = std::thread([this] { Run(); });
}

WalCheckpointer::~WalCheckpointer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void WalCheckpointer::Poke() {
  {
    std::lock_guard lock(mutex_);
    poked_ = true;
  }
  wake_.notify_one();
}

void WalCheckpointer::Run() {
  const QString op = QStringLiteral("checkpoint");
  std::unique_ptr<Connection> connection;  // opened here: QtSql connections stay in their thread
  int copied = 0;  // pages of the log the last checkpoint copied
  std::chrono::steady_clock::time_point last{};
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return poked_ || stop_; });
      if (stop_) return;
      poked_ = false;
    }
    int pages = pages_;
    if (pages >= 0) {
      if (pages < copied) copied = 0;  // begun anew
      // A full log with pages not yet copied. With readers always at work
      // the log may not begin anew for a while, and while it goes on
      // growing a copy follows at most every kRetry, not every commit with
      // the two syncs of a checkpoint.
      if (pages * pageBytes_ < kLogBytes || pages <= copied) continue;
      std::unique_lock lock(mutex_);
      if (wake_.wait_until(lock, last + kRetry, [this] { return stop_; })) return;
      pages = pages_;
    } else if (QFileInfo(walFile_).size() < kLogBytes) {
      continue;
    }
    try {
      if (!connection) connection = std::make_unique<Connection>(db_, table_, op, false);
      // busy, pages in the log, pages copied (-1, -1 when not in WAL mode)
      const QList<QSqlRecord> result = connection->Rows(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"), {}, op);
      last = std::chrono::steady_clock::now();
      if (pages >= 0 && !result.isEmpty() && result.first().count() >= 3) {
        const int log = result.first().value(1).toInt();
        copied = qMax(0, result.first().value(2).toInt());
        // Pages written while it copied: copied too, a moment later, even
        // if nothing more is committed (the log can then begin anew).
        if (log > copied || pages_ > log) {
          std::lock_guard lock(mutex_);
          poked_ = true;
        }
      }
    } catch (const TableError&) {
      // Busy with another checkpointer, or the file is gone: the next poke
      // tries again with a fresh connection.
      connection.reset();
    }
  }
}

}  // namespace platform::detail
