// The memory of stored messages across a kill: entries noted with their
// Receive row's key before the commit are settled against Receive when the
// memory is opened again.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <optional>

#include "core/channels/ReceivedMemory.h"

namespace core {
namespace {

using State = ReceivedMemory::StoredRow::State;

// The memory in `file` as a kill leaves it: message `id` on channel 2 at
// index 5 noted by the writer with Receive key 7, never remembered.
void NoteAndKill(const QString& file, const MessageIdentity& id) {
  ReceivedMemory before;
  before.SetFile(file);
  before.Notes()()->Note({{7, HeldMessage{2, 5, id.phone, id.timeStamp, id.text}}});
}

struct SettleCase {
  const char* name;
  std::optional<ReceivedMemory::StoredRow> row;  // the Receive row of the key; none: unreadable
  bool held;
};

TEST(ReceivedMemory, AnEntryCutOffByAKillCountsAsStoredExactlyWhenItsRowIsThere) {
  const MessageIdentity id{"+380501234567", "26122510300000", "#1#4#0#1"};
  const SettleCase cases[] = {
      {"row there", ReceivedMemory::StoredRow{State::Present, 2, id.text}, true},
      {"row not there", ReceivedMemory::StoredRow{State::Absent, 0, {}}, false},
      {"key taken by another message", ReceivedMemory::StoredRow{State::Present, 2, "#1#4#0#2"}, false},
      {"key taken on another channel", ReceivedMemory::StoredRow{State::Present, 3, id.text}, false},
      {"Receive unreadable", std::nullopt, false},
  };
  for (const SettleCase& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString file = dir.filePath("memory.sqlite");
    NoteAndKill(file, id);
    ReceivedMemory after;
    after.SetFile(file);
    after.SetRowReader([&](qint64 key) {
      EXPECT_EQ(key, 7);
      return c.row.value_or(ReceivedMemory::StoredRow{});
    });
    EXPECT_EQ(after.Holds(2, 5, id), c.held);
    EXPECT_FALSE(after.Holds(2, 6, id));
  }
}

TEST(ReceivedMemory, AnEntryLeftUnsettledIsSettledOnceReceiveCanBeRead) {
  const MessageIdentity id{"+380501234567", "26122510300000", "#1#4#0#1"};
  QTemporaryDir dir;
  const QString file = dir.filePath("memory.sqlite");
  NoteAndKill(file, id);
  ReceivedMemory after;
  after.SetFile(file);
  bool readable = false;
  after.SetRowReader([&](qint64) {
    return readable ? ReceivedMemory::StoredRow{State::Present, 2, id.text} : ReceivedMemory::StoredRow{};
  });
  EXPECT_FALSE(after.Holds(2, 5, id));
  readable = true;
  EXPECT_TRUE(after.Holds(2, 5, id));
  // Settled for good: the reader is not needed again.
  after.SetRowReader([](qint64) { return ReceivedMemory::StoredRow{State::Absent, 0, {}}; });
  EXPECT_TRUE(after.Holds(2, 5, id));
}

}  // namespace
}  // namespace core
