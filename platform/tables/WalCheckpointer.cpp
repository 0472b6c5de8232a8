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
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return poked_ || stop_; });
      if (stop_) return;
      poked_ = false;
    }
    const int pages = pages_;
    if ((pages >= 0 ? pages * pageBytes_ : QFileInfo(walFile_).size()) < kLogBytes) continue;
    try {
      if (!connection) connection = std::make_unique<Connection>(db_, table_, op, false);
      connection->Rows(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"), {}, op);
    } catch (const TableError&) {
      // Busy with another checkpointer, or the file is gone: the next poke
      // tries again with a fresh connection.
      connection.reset();
    }
  }
}

}  // namespace platform::detail
