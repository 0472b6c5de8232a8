#pragma once

// The operators' desk of the simulated world: another program on the same
// tables, with connections of its own in a thread of its own, that queues
// unit commands (Send) and service commands and queries (Manage), and a
// program that holds a write lock on some tables for a while.

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

#include "platform/tables/Database.h"
#include "platform/tables/Table.h"

namespace scenario {

class Desk {
 public:
  explicit Desk(platform::Database db);
  ~Desk();  // ends the thread after the rows handed to it

  // Queued in the desk's thread, in order; a row the tables refuse (the core
  // holds a lock for its daily archive) is tried again a little later.
  void QueueCommand(const QString& phone, const QString& text);
  void QueueManage(const QString& command);

  // Counts read in the desk's thread (waits for it).
  struct Pending {
    int rowsToWrite = 0;    // handed to the desk, not yet in the tables
    int sendOpen = 0;       // Send rows at 0 or 1
    int manageOpen = 0;     // Manage rows at 0 or 1
    int receiveRows = -1;   // rows in Receive now (-1: unknown this time)
  };
  Pending Look();
  int Retries() const { return retries_.load(); }

 private:
  struct Work;
  void Run(const QString& table, const QVariantMap& row);

  platform::Database db_;
  QThread thread_;
  QObject* anchor_ = nullptr;  // lives in thread_
  std::unique_ptr<platform::Table> send_, manage_, receive_;  // used in thread_ only
  std::atomic<int> toWrite_{0};
  std::atomic<int> retries_{0};
};

// Holds the write lock of `tables` for `ms` in a thread of its own, as a
// program that opened them for a long edit would. Started by Start; the
// destructor waits for the end.
class LockHolder {
 public:
  LockHolder(platform::Database db, QStringList tables, int ms);
  ~LockHolder();
  void Start();
  bool Finished() const { return finished_.load(); }
  // How long the locks took to get, and an error when some could not.
  int WaitedMs() const { return waitedMs_.load(); }
  QString Error() const;

 private:
  platform::Database db_;
  QStringList tables_;
  int ms_;
  std::unique_ptr<QThread> thread_;
  std::atomic<bool> finished_{false};
  std::atomic<int> waitedMs_{0};
  mutable QMutex mutex_;
  QString error_;
};

}  // namespace scenario
