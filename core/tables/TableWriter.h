#pragma once

// The thread that appends the service's Log and Receive rows.

#include <QDate>
#include <QString>
#include <QTime>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "platform/tables/Table.h"

class QObject;
class QThread;

namespace core {

// A Log row with its field values as the writer has formatted them; an empty
// phone and an absent port leave the fields empty.
struct LogRow {
  QDate dateEvent;
  QTime timeEvent;
  QString phone;
  std::optional<int> port;
  int typeMessage = 0;
  QString message;
  QString other;
};

// A Receive row likewise.
struct ReceiveRow {
  QDate dateEvent;
  QTime timeEvent;
  QString phone;
  QString imsi;
  int port = 0;
  int classMessage = 0;
  QString message;
  QString other;
};

QVariantMap LogRowValues(const LogRow& row);
QVariantMap ReceiveRowValues(const ReceiveRow& row);

// A thread with connections of its own to Log and Receive. Rows queued from
// any thread are appended in the order they were queued and committed in
// groups: whatever queued up while the last group was committing goes into
// the next one, so a flood costs a commit per group, not per row. Every row
// has a number (1, 2, ... in queue order); after each group the writer tells
// how far it got and whether every row of the group was stored.
class TableWriter {
 public:
  enum class Target { Log, Receive };

  // A finished group: rows `first`..`last`; `lost` the numbers of those
  // that could not be stored (they went to the lost-row handler), ascending.
  struct Group {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::vector<std::uint64_t> lost;
  };

  // `lost` hears (in the writer's thread) of a row that could not be stored
  // even on its own. `finished` is called in the writer's thread when a
  // group is done and the list of finished groups was empty: the owner then
  // collects them with TakeFinished in its own thread.
  TableWriter(platform::Table::LostRowHandler lost, std::function<void()> finished);
  ~TableWriter();  // commits what is queued, closes, ends the thread

  TableWriter(const TableWriter&) = delete;
  TableWriter& operator=(const TableWriter&) = delete;

  // Opens the writer's own object of the table on `db` (waits for it);
  // TableError when it cannot be opened.
  void Open(Target target, const platform::Database& db);
  // Commits what is queued, then closes both tables.
  void Close();
  // Whether the writer has the table open (any thread).
  bool IsOpen(Target target) const;

  // Any thread; the row's number.
  std::uint64_t Queue(LogRow row);
  std::uint64_t Queue(ReceiveRow row);

  // The number of the last row queued, and of the last one committed.
  std::uint64_t Queued() const;
  std::uint64_t Committed() const;
  // Waits until every row queued so far is committed (not from the writer's
  // own thread); true when no row was lost since the last Drain.
  bool Drain();

  std::vector<Group> TakeFinished();

 private:
  using Row = std::variant<LogRow, ReceiveRow>;
  std::uint64_t Push(Row row);
  void Work();  // in the writer's thread
  void Store(bool isLog, const std::vector<QVariantMap>& values, const std::vector<std::uint64_t>& numbers);
  void RowLost(bool isLog, const QVariant& key, const QString& why, const QVariantMap& row);

  platform::Table::LostRowHandler lost_;
  std::function<void()> finished_;
  std::unique_ptr<QThread> thread_;
  std::unique_ptr<QObject> context_;  // lives in thread_
  // Used in thread_ only.
  std::unique_ptr<platform::Table> log_, receive_;
  // The rows of the group being written, by the key their table gave them:
  // a row the table loses at the commit is known by that key.
  std::vector<std::pair<qint64, std::uint64_t>> logKeys_, receiveKeys_;
  std::vector<std::uint64_t> groupLost_;
  std::uint64_t groupFirst_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable committedChanged_;
  std::vector<Row> queue_;
  std::vector<Group> done_;
  std::uint64_t queued_ = 0;
  std::uint64_t committed_ = 0;
  bool scheduled_ = false;
  bool lostSinceDrain_ = false;
  bool logOpen_ = false, receiveOpen_ = false;
};

}  // namespace core
