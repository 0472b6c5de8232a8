#pragma once

#include <QObject>
#include <QThread>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "desk/processing/data/DeskDataSource.h"
#include "desk/processing/data/MainThreadCalls.h"
#include "desk/processing/data/NewRowTracker.h"
#include "desk/processing/data/RemoteDataSource.h"
#include "desk/shell/DeskHost.h"
#include "desk/shell/DeskSettings.h"
#include "desk/shell/ServerList.h"

namespace desk {

// Which groups a pass handles. Class 0: all; 1..5: only the groups of class
// Class - 1 (ALARM, DEVPARAM, COMMAND, INFO, GPS) from the abonent Phone.
struct MessageFilter {
  int Class = 0;
  QString Phone;
  bool operator==(const MessageFilter&) const = default;
};

// Where the new rows of the watched tables go, in the main thread, in the
// order of each table.
class NewRowDispatch {
 public:
  virtual ~NewRowDispatch() = default;
  virtual void NewRows(int table, const QList<DeskRow>& rows) = 0;

  // Stored Receive rows shown again with `filter`, as pass `pass`: begun
  // when the operator asks (a later pass replaces an earlier one), its rows
  // come in one or more calls, the last one with `last`. `stopItemShown`:
  // the stop item was shown for it and is hidden when the pass ends.
  virtual void BeginShowAgain(int /*pass*/, const MessageFilter& /*filter*/, bool /*stopItemShown*/) {}
  virtual void ShowAgain(int /*pass*/, const QList<DeskRow>& /*receiveRows*/, bool /*last*/) {}
  // The operator's stop: the pass of stored rows ends; new rows stay.
  virtual void StopInfo() {}
};

// What the program gives the processing thread; tests give their own.
struct ProcessingOptions {
  NewRowDispatch* dispatch = nullptr;          // null: new rows are noticed, not shown
  // The time base of the waits: every nominal wait lasts 1/waitDivisor of
  // it, so a test runs the 3 s cycle in milliseconds.
  int waitDivisor = 1;
  RemoteOptions remote = RemoteOptions::FromEnvironment();
  // The desk's abonents (its Users table), read in the processing thread.
  // Empty: the Users table of the desk's tables.
  std::function<QList<Abonent>(const DeskSetting&)> abonents;
  // A data source for the settings and the server; empty: the local tables
  // or a remote server by the protocol.
  std::function<std::unique_ptr<DeskDataSource>(const DeskSetting&, const ServerEntry*)> makeSource;
};

// The desk's one worker thread: connects the five watched tables, subscribes
// the desk's abonents, finds their new rows and hands them to the dispatch,
// and writes the desk's Send and Manage rows. Its connections live in the
// thread; the windows are reached by queued calls.
class TProcessData final : public DeskProcessing {
 public:
  // A request that fails is tried this often, then dropped with a status text.
  static constexpr int kAttempts = 3;
  static constexpr std::chrono::milliseconds kCycle{3000};

  TProcessData(DeskHost& host, ProcessingOptions options);
  ~TProcessData() override;

  void CloseDataSets() override;
  // The NMEA relay port comes with the relay; there is none to close yet.
  void CloseNmeaPort() override {}
  void StopShowing() override;
  bool Stop(std::chrono::milliseconds limit) override;
  void QueueSendRow(const QString& phone, const QString& message) override;
  void QueueManageRow(const QString& command) override;
  void QueuePasswordChange(const QString& phone, const QString& stored, const QString& newStored,
                           std::function<void(bool changed)> done) override;
  void MarkTablesChanged() override;
  // Both in the main thread, where the dispatch lives.
  bool ReshowStoredMessages(int messageClass, const QString& phone, bool stopItemShown) override;
  void StopInfo() override;

  // For tests: cycles run so far.
  int Cycles() const { return cycles_.load(); }

 private:
  class Loop;
  struct SendRequest {
    QString phone, message;
    int attempts = 0;
  };
  struct CommandRequest {
    QString command;
    int attempts = 0;
  };
  struct PasswordRequest {
    QString phone, stored, newStored;
    std::function<void(bool)> done;
    int attempts = 0;
  };
  // The message_filter slot: only the newest request is performed.
  struct ReshowRequest {
    int pass = 0;
    QString phone;
  };
  struct Queues {
    std::mutex mutex;
    std::deque<SendRequest> send;
    std::deque<CommandRequest> command;
    std::deque<PasswordRequest> password;
    std::optional<ReshowRequest> reshow;
  };

  DeskHost& host_;
  ProcessingOptions options_;
  std::unique_ptr<QObject> context_;  // the main thread's end of the hand-overs
  MainThreadCalls calls_;
  Queues queues_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> closeRequested_{false};
  std::atomic<bool> resubscribe_{false};
  std::atomic<bool> stopShowing_{false};
  std::atomic<int> cycles_{0};
  // Passes of stored rows: the newest asked for, and the newest stopped.
  int passes_ = 0;  // main thread
  std::atomic<int> stoppedPass_{0};
  std::unique_ptr<Loop> loop_;
  std::unique_ptr<QThread> thread_;
  bool stopped_ = false;
};

// The processing factory of the program.
ProcessingFactory MakeProcessingFactory(std::function<ProcessingOptions()> options = {});

}  // namespace desk
