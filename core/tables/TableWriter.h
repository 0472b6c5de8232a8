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
#include <utility>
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

// A message that still lies in a modem's storage once its Receive row is
// stored: channel N, the storage index and what makes it that message.
struct HeldMessage {
  int channel = 0;
  int index = 0;
  QString phone;
  QString timeStamp;
  QString text;
};

// Notes the keys of Receive rows whose messages are held in a modem, before
// the commit that stores the rows: a kill between that commit and the
// message's delete is then settled at the next start against Receive
// (ReceivedMemory). One object per thread that commits such rows; a note
// that cannot be written is reported by the object itself.
class HeldMessageNotes {
 public:
  virtual ~HeldMessageNotes() = default;
  virtual void Note(const std::vector<std::pair<qint64, HeldMessage>>& rows) = 0;
};
using HeldMessageNotesMaker = std::function<std::unique_ptr<HeldMessageNotes>()>;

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
  // The notes of held messages, made in the writer's thread when first
  // needed; written after their rows are appended and before any commit
  // that holds them (any thread, before such rows are queued).
  void SetHeldMessageNotes(HeldMessageNotesMaker make);
  // Whether the writer has the table open (any thread).
  bool IsOpen(Target target) const;

  // Any thread; the row's number.
  std::uint64_t Queue(LogRow row);
  // `held`: the row's message stays in a modem until the row is durable.
  std::uint64_t Queue(ReceiveRow row, std::optional<HeldMessage> held = std::nullopt);

  // The number of the last row queued, and of the last one committed.
  std::uint64_t Queued() const;
  std::uint64_t Committed() const;
  // Waits until every row queued so far is committed (not from the writer's
  // own thread); true when no row was lost since the last Drain.
  bool Drain();

  std::vector<Group> TakeFinished();

 private:
  struct HeldRow {
    ReceiveRow row;
    std::optional<HeldMessage> held;
  };
  using Row = std::variant<LogRow, HeldRow>;
  std::uint64_t Push(Row row);
  void Work();  // in the writer's thread
  // Appends rows to one table: committed at once (StoreRows) or left in
  // the table's open group for CommitBoth.
  std::vector<QVariant> Store(bool isLog, const std::vector<QVariantMap>& values,
                              const std::vector<std::uint64_t>& numbers, bool commit = false);
  // A group without held messages: each table's rows committed as they
  // are stored, Receive first.
  void StoreAtOnce(const std::vector<QVariantMap>& logValues, const std::vector<std::uint64_t>& logNumbers,
                   const std::vector<QVariantMap>& receiveValues, const std::vector<std::uint64_t>& receiveNumbers);
  // A group with held messages: their notes are written between the rows'
  // append and the commit that holds them.
  void StoreNoted(const std::vector<QVariantMap>& logValues, const std::vector<std::uint64_t>& logNumbers,
                  const std::vector<QVariantMap>& receiveValues, const std::vector<std::uint64_t>& receiveNumbers,
                  const std::vector<const HeldMessage*>& held);
  void NoteHeld(const std::vector<QVariant>& keys, const std::vector<const HeldMessage*>& held);
  void CommitBoth();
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
  // Rows appended to each table since its last commit.
  int logUncommitted_ = 0, receiveUncommitted_ = 0;
  std::unique_ptr<HeldMessageNotes> notes_;

  mutable std::mutex mutex_;
  std::condition_variable committedChanged_;
  std::vector<Row> queue_;
  std::vector<Group> done_;
  std::uint64_t queued_ = 0;
  std::uint64_t committed_ = 0;
  bool scheduled_ = false;
  bool lostSinceDrain_ = false;
  bool logOpen_ = false, receiveOpen_ = false;
  HeldMessageNotesMaker makeNotes_;
};

}  // namespace core
