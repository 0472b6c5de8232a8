#pragma once

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "core/tables/TableWriter.h"

namespace core {

// What makes a received message the same message: its sender, the service
// centre's time stamp and its text.
struct MessageIdentity {
  QString phone;
  QString timeStamp;
  QString text;
  friend bool operator==(const MessageIdentity&, const MessageIdentity&) = default;
};

// The service's own memory of the messages it has stored (or dropped with
// their content in Log) and that may still be in a modem's storage: channel
// and storage index -> identity. It outlives the service and the port, so a
// message that is listed or read again (kept on the SIM without Delete_SMS,
// or its delete cut off by a crash) is not stored a second time.
//
// One SQLite file, written synchronously. A stored message's entry is first
// written with its Receive row's key, by the thread that commits the row and
// before that commit (Notes); once the row is durable the entry is settled
// (Remember), before its delete goes out. An entry still holding a key when
// the file is opened again was cut off by a kill: it is settled against
// Receive then (the row is there: stored; it is not: the entry goes, and
// the message is stored when it is read again). An entry goes when its index
// is seen holding another message, or its delete is confirmed. Bounded per
// channel by the storage's size.
//
// Main thread only (Notes makes objects for other threads).
class ReceivedMemory {
 public:
  // Storage indices per channel kept at most (a SIM has a few hundred).
  static constexpr int kMaxEntriesPerChannel = 1000;

  // The Receive row of a key as the settling needs it.
  struct StoredRow {
    enum class State { Unreadable, Absent, Present } state = State::Unreadable;
    int port = 0;
    QString message;
  };
  using RowReader = std::function<StoredRow(qint64 key)>;

  ReceivedMemory() = default;
  ~ReceivedMemory();
  ReceivedMemory(const ReceivedMemory&) = delete;
  ReceivedMemory& operator=(const ReceivedMemory&) = delete;

  // The file; opened (and made) at the first use. A new file name closes the old one.
  void SetFile(const QString& file);
  const QString& File() const { return file_; }
  // Reads Receive for the entries left with a key; without one they stay
  // unsettled (and do not count as stored).
  void SetRowReader(RowReader reader) { reader_ = std::move(reader); }
  // Writers of keyed entries into the file, one for each thread that commits
  // Receive rows.
  HeldMessageNotesMaker Notes() const;

  // The message at `index` of channel N was stored: durably, or pending
  // until its rows are committed (then Remember or Forget follows).
  bool Holds(int N, int index, const MessageIdentity& id);
  void Pending(int N, int index, const MessageIdentity& id);
  // Written through to the file; false when the file cannot be written.
  bool Remember(int N, int index, const MessageIdentity& id);
  // The index holds something else now, or its message is deleted.
  void Forget(int N, int index);

 private:
  bool Open();
  void Settle();
  std::optional<MessageIdentity> Stored(int N, int index);

  QString file_;
  QString connection_;  // open when not empty
  bool settled_ = false;
  RowReader reader_;
  std::map<std::pair<int, int>, MessageIdentity> pending_;
};

}  // namespace core
