#pragma once

// The send queue: the Send table's poller and the handling of each queued row.

#include <QElapsedTimer>
#include <QObject>

#include "platform/tables/Database.h"
#include "platform/tables/TableChangeWaiter.h"
#include <QSet>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace core {
class TQuillmarCoreService;
}

namespace core::sending {

class SendQueue;
class SmsSender;

// The poller, a thread of its own. After a first wait of 500 ms it hands one
// poll step at a time to the main thread (SendQueue::PollOnce) and waits for
// it together with Terminate; between steps it sleeps 100 ms, or 500 ms when
// every channel was busy. The step itself locates and handles the row on the
// main thread, so the row handled is the row located.
class TSendThread : public QThread {
 public:
  struct Timing {
    std::chrono::milliseconds FirstWait{500};
    std::chrono::milliseconds Poll{100};
    std::chrono::milliseconds Busy{500};  // every channel busy
  };

  // `sendDb`: where Send lives, for the cheap look at its files that spares
  // the main thread a step while nobody has written the table.
  TSendThread(SendQueue& queue, Timing timing, platform::Database sendDb);
  ~TSendThread() override;  // terminates and waits

  void Terminate();

 protected:
  void run() override;

 private:
  bool Sleep(std::chrono::milliseconds ms);  // false when terminated

  SendQueue& queue_;
  Timing timing_;
  platform::Database sendDb_;
  platform::TableChangeWaiter waiter_;
  std::atomic<bool> terminate_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
};

// Main thread. Rows are found by their status, not counted: a row queued
// while the service was stopped, or queued again after a send time-out, is
// taken like any other, in key order.
class SendQueue : public QObject {
 public:
  enum class Step {
    Idle,     // no queued row (or Send closed, or the archive runs)
    Handled,  // a row was handled; the next may follow at once
    Busy,     // the first queued row waits for a free channel
  };

  struct UserInfo {
    bool Manage = false;
    QString Phone;
    QString IMSI;
    QString Message;
  };

  explicit SendQueue(TQuillmarCoreService& service, QObject* parent = nullptr);
  ~SendQueue() override;  // terminates the poller and waits for it

  // Queues again the rows left in the modem by an earlier run, then starts
  // the poller; false (nothing started) when Send is not open.
  bool Start(TSendThread::Timing timing = {});
  void Terminate();
  bool Wait(std::chrono::milliseconds timeout);
  bool Running() const { return thread_ && thread_->isRunning(); }

  // One poll step: the first queued row (in key order) handled.
  Step PollOnce();
  // Handles queued row `nmbr`.
  Step ProcessOutgoing(int nmbr);
  // The handling result into row `nmbr`: DateEvent, TimeEvent, IMSI,
  // SendStatus, Port (FPort), SendTime, Other.
  void UpdateSendStatus(int nmbr, int status, const QString& detail);
  // First channel that may send an SMS now; -1 when every channel that may
  // send is busy, -2 when none may send.
  int FindFreeSmsChannel();
  // The lowest channel with a data call up with `phone`; 0 when none.
  int FindDataCallPort(const QString& phone);
  // "#1#02#00#56,3,0" for a unit with a data call up: the call's send timer
  // starts, and its expiry hangs the call up. Always false.
  bool CheckHangUpCommand(const QString& text);
  // Rows in the modem (status 1) whose channel no longer waits for their
  // confirmation (closed, no send timer running: a stop or crash came
  // between, or the channel is sending another row) are queued again, each
  // with a Log row.
  void RequeueUnconfirmed();

  SmsSender& Sender();
  TQuillmarCoreService& Service() { return service_; }

  int FPort = 0;
  UserInfo user_info;

 private:
  Step SendBySms(int nmbr);
  void SendError(int nmbr);

  TQuillmarCoreService& service_;
  std::unique_ptr<TSendThread> thread_;
  QSet<int> givenUp_;  // rows whose status could not be written
  QElapsedTimer sinceRequeue_;
  QByteArray idleStamp_;  // Send as it stood when the last look found nothing
};

}  // namespace core::sending
