#pragma once

// The command poller and the queue it serves.

#include <QObject>
#include <QSet>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/commands/CommandProcessor.h"
#include "platform/tables/Database.h"
#include "platform/tables/TableChangeWaiter.h"

namespace platform::detail {
class Connection;
}

namespace core::commands {

// The poller, a thread of its own. Every 100 ms (after a first wait of
// 500 ms) it asks its own connection to Manage for the oldest row still
// waiting and, when there is one, hands its number to the main thread, which
// executes it (CommandProcessor::Begin); a query's archive search then runs
// here, in this thread, and its end goes back to the main thread. Rows are
// found by their status, not counted: a row queued before the start, or
// while a query ran, is executed all the same, one after the other in key
// order. While FArchiveBusy is set it only waits (its connection closed, as
// the archive empties and renumbers the tables).
//
// The hand-overs to the main thread are queued calls that this thread waits
// for together with Terminate, so that the main thread may stop and wait for
// this thread at any moment without a deadlock.
class TCommandThread : public QThread {
 public:
  struct Timing {
    std::chrono::milliseconds FirstWait{500};
    std::chrono::milliseconds Poll{100};
  };

  // `context`: an object of the main thread (the hand-overs run in its
  // thread and are dropped once it is gone). `queuedAtStart`: the numbers of
  // the rows that were waiting (status 0 or 1) when the service started.
  TCommandThread(QObject* context, CommandProcessor& processor, platform::Database manage,
                 std::function<bool()> archiveBusy, QSet<int> queuedAtStart, Timing timing);
  ~TCommandThread() override;  // terminates and waits

  // Tells the poll loop to end (an archive search ends between archives).
  void Terminate();
  bool Terminated() const { return terminate_.load(); }

 protected:
  void run() override;

 private:
  // Runs `work` on the main thread and waits for it or for Terminate;
  // nothing when terminated first. `work` is copied into the call.
  template <typename R, typename F>
  std::optional<R> OnMainThread(F work);
  bool Sleep(std::chrono::milliseconds ms);  // false when terminated
  std::optional<int> NextRow(platform::detail::Connection& manage, bool& beforeStart);

  QObject* context_;
  CommandProcessor& processor_;
  platform::Database manage_;
  platform::TableChangeWaiter waiter_;
  std::function<bool()> archiveBusy_;
  QSet<int> queuedAtStart_;  // this thread's only
  QSet<int> givenUp_;        // rows whose status could not be written
  Timing timing_;
  std::atomic<bool> terminate_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
};

// The command queue of the service: the processor and its poller.
class CommandQueue : public QObject {
 public:
  explicit CommandQueue(CommandHost& host, QObject* parent = nullptr);
  ~CommandQueue() override;  // terminates the poller and waits for it

  // Notes the rows already waiting in Manage and starts the poller; false
  // (and nothing started) when Manage is not open. Main thread.
  bool Start(TCommandThread::Timing timing = {});
  // Tells the poller to end; does not wait.
  void Terminate();
  // Waits (bounded) until the poller has ended; true when it has.
  bool Wait(std::chrono::milliseconds timeout);
  bool Running() const { return thread_ && thread_->isRunning(); }

  CommandProcessor& Processor() { return processor_; }

 private:
  CommandHost& host_;
  CommandProcessor processor_;
  std::unique_ptr<TCommandThread> thread_;
};

}  // namespace core::commands
