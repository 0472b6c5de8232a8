#pragma once

// The service's six table objects and its operations on the whole set.

#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QString>
#include <QTime>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>
#include <vector>
#include <memory>
#include <optional>

#include "core/tables/TableWriter.h"
#include "platform/tables/Table.h"

namespace core {

// Owns UserTable, SendTable, ReceiveTable, LogTable, CommandTable and
// ResponseTable (tables Users, Send, Receive, Log, Manage, Response). Like
// every Table, it belongs to the thread that opens the tables: in the service
// its main thread; the pollers and modem threads hand their rows over to it.
class SharedTables {
 public:
  // Writes one Log row: type, phone ("0" = none), port (0 = none), message,
  // detail; the service installs its log writer here.
  using LogWriter = std::function<void(int type, const QString& phone, int port, const QString& message,
                                       const QString& detail)>;

  // `connection`: the engine setting (empty: SQLite files in the directory of
  // each call; otherwise a PostgreSQL URI, see platform::ChooseDatabase).
  explicit SharedTables(const QString& connection = QString());
  ~SharedTables();

  SharedTables(const SharedTables&) = delete;
  SharedTables& operator=(const SharedTables&) = delete;

  void SetConnection(const QString& connection) { connection_ = connection; }
  // How long an operation waits for another program's lock (tests shorten it).
  void SetBusyTimeoutMs(int ms) { busyTimeoutMs_ = ms; }
  // Without one, DeleteAllRecords writes its row with AppendLogRow, stamped
  // by the current clock.
  void SetLogWriter(LogWriter writer) { logWriter_ = std::move(writer); }
  // Log and Receive, the tables a service appends to message upon message,
  // are written from now on by a thread of their own (TableWriter) that
  // commits them in groups; `lost` hears (in that thread) of a row that
  // could not be stored even on its own. While this object holds the write
  // lock of one of them, its rows go into the lock's transaction instead.
  void SetGroupCommit(platform::Table::LostRowHandler lost);
  // The writer's news of committed groups reach this object's thread so
  // much later: the window between a commit and the work that follows it
  // (WhenRowsDurable), held open for a test.
  void SetCommitNewsDelayMs(int ms) { newsDelayMs_ = ms; }
  // Receive rows with a held message get their key noted by one of these
  // (made for the writer's thread and for this object's own), after they
  // are appended and before the commit that stores them.
  void SetHeldMessageNotes(HeldMessageNotesMaker make);
  // Waits until the writer has committed every row queued so far (and
  // commits any grouped rows of this object's own tables); true when none
  // was lost since the last call. The rows are then visible to every reader.
  bool CommitGroupedRows();
  // The number of the last Log or Receive row queued so far: a mark for
  // WhenRowsDurable.
  std::uint64_t RowMark() const { return writer_ ? writer_->Queued() : 0; }
  // Runs `done` once every row written into Log and Receive since `since`
  // (a RowMark taken before them) is durable: when the writer has committed
  // them (at once when it has), and under this object's write lock at the
  // commit that ends the lock (TABLE_UNLOCK, the archive's unlock); false
  // when one of those rows was lost or the lock's commit failed. A closed
  // table counts as committed. Later than at once, `done` runs from the
  // event loop of this object's thread.
  void WhenRowsDurable(std::uint64_t since, std::function<void(bool durable)> done);
  // Runs `done` once the writer has committed every row queued so far (at
  // once when it has), whatever write lock this object holds; in order with
  // the work of WhenRowsDurable waiting for the writer.
  void AfterQueuedRows(std::function<void()> done);
  // Whether Log / Receive is open, without waiting for the writer.
  bool LogOpen() const { return log_->IsOpen(); }
  bool ReceiveOpen() const { return receive_->IsOpen(); }

  // Creates, in the order Log, Users, Receive, Send, Manage, Response, every
  // table missing in the directory; an existing table is never altered.
  // Errors reach the caller.
  void CreateMissingTables(const QString& dir);
  // CreateMissingTables, then opens each closed table object on the directory
  // in the order Log, Users, Send, Receive, Manage, Response; a table that
  // cannot be opened throws and leaves the ones after it closed.
  void OpenTables(const QString& dir);
  // Closes Users, Log, Send, Receive, Manage, Response, each when open.
  void CloseTables();

  // Empties Log, Receive, Send, Manage and Response in this order, each with
  // its numbering started again (the tables stay in place: a program that
  // holds one open goes on reading and writing the same table). Stops at the
  // first table that cannot be emptied within the busy time-out, because
  // another program holds its write lock or an open write transaction on it:
  // the tables before it are empty, the rest untouched, the result false.
  // Every error becomes false. Users is never touched.
  bool EmptyTables();
  // The Log row "Производится очистка таблиц...", then every row of Log,
  // Receive, Send, Manage and Response deleted through the open table
  // objects, row by row; numbering goes on. Errors reach the caller.
  void DeleteAllRecords();
  // Write lock on Users, Log, Receive, Send, Manage, Response in this order.
  // When one cannot be taken, the locks taken so far are released and the
  // error reaches the caller.
  void LockTables();
  void UnlockTables();
  // Flushes each open table of Users, Log, Receive, Send, Manage, Response.
  void FlushTables();

  // The IMSI of the Users row whose Phone is exactly `phone`; empty when
  // Users is not open, the phone is not there or its IMSI is empty.
  QString GetIMSIByPhone(const QString& phone);

  // Minimal row writers for the Log and Receive writers.
  void AppendLogRow(const LogRow& row);
  // `held`: the message stays in a modem until the row is durable.
  void AppendReceiveRow(const ReceiveRow& row, const std::optional<HeldMessage>& held = std::nullopt);

  platform::Table& UserTable() { return *users_; }
  platform::Table& SendTable() { return *send_; }
  // Log and Receive wait for the writer first, so whoever reads, locks or
  // empties them through these objects finds every row queued before.
  platform::Table& ReceiveTable() {
    WaitForWriter();
    return *receive_;
  }
  platform::Table& LogTable() {
    WaitForWriter();
    return *log_;
  }
  platform::Table& CommandTable() { return *manage_; }
  platform::Table& ResponseTable() { return *response_; }

 private:
  platform::Database DatabaseFor(const QString& dir) const;
  void WaitForWriter();
  void OpenWriterTables();
  void CollectFinishedGroups();
  struct Waiting {
    std::uint64_t since;  // the rows after this one
    std::uint64_t upTo;   // up to this one
    bool writerOnly;      // AfterQueuedRows: no lock's commit awaited
    std::function<void(bool)> done;
  };
  // Whether a row numbered `first`..`last` was lost.
  bool LostBetween(std::uint64_t first, std::uint64_t last) const;
  // The part of WhenRowsDurable that follows the writer.
  void AfterWriter(bool writerDurable, std::function<void(bool)> done);
  platform::Table& ByName(const QString& name);

  QString connection_;
  int busyTimeoutMs_ = platform::Database::kDefaultBusyTimeoutMs;
  LogWriter logWriter_;
  bool groupCommit_ = false;
  platform::Table::LostRowHandler lostRow_;
  HeldMessageNotesMaker makeNotes_;
  std::atomic<int> newsDelayMs_{0};
  std::unique_ptr<HeldMessageNotes> notes_;  // for the rows of this object's own Receive
  bool placed_ = false;  // the objects have a database (OpenTables ran)
  std::unique_ptr<platform::Table> log_, users_, receive_, send_, manage_, response_;
  // The writer's groups as this thread has taken them in.
  std::uint64_t seenCommitted_ = 0;
  // The numbers of the lost rows, the newest kLostRowsKept of them; older
  // ones are only known to lie at or before lostForgotten_.
  std::deque<std::uint64_t> lostRows_;
  std::uint64_t lostForgotten_ = 0;
  std::vector<Waiting> waiting_;
  std::unique_ptr<QObject> context_;  // in this object's thread, for the writer's news
  std::unique_ptr<TableWriter> writer_;  // after the tables: gone before them
  // Users' phone -> IMSI, valid while the table's change mark stays (SQLite)
  // or for a second (PostgreSQL, where each lookup is a round trip).
  std::unordered_map<QString, QString> imsiCache_;
  QByteArray imsiStamp_;
  std::chrono::steady_clock::time_point imsiSince_{};
};

}  // namespace core
