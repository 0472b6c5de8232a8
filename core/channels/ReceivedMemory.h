#pragma once

#include <QString>

#include <map>
#include <optional>
#include <utility>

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
// One SQLite file, written synchronously: an entry is made after the
// message's rows are durable and before its delete goes out. An entry goes
// when its index is seen holding another message, or its delete is
// confirmed. Bounded per channel by the storage's size.
//
// Main thread only.
class ReceivedMemory {
 public:
  // Storage indices per channel kept at most (a SIM has a few hundred).
  static constexpr int kMaxEntriesPerChannel = 1000;

  ReceivedMemory() = default;
  ~ReceivedMemory();
  ReceivedMemory(const ReceivedMemory&) = delete;
  ReceivedMemory& operator=(const ReceivedMemory&) = delete;

  // The file; opened (and made) at the first use. A new file name closes the old one.
  void SetFile(const QString& file);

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
  std::optional<MessageIdentity> Stored(int N, int index);

  QString file_;
  QString connection_;  // open when not empty
  std::map<std::pair<int, int>, MessageIdentity> pending_;
};

}  // namespace core
