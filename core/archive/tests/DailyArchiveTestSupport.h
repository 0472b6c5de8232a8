#pragma once

// A machine root with the service's real tables and writer, a setting, and
// the daily archive on top, driven by a test clock.

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <future>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/archive/ArchiveHost.h"
#include "core/archive/DailyArchive.h"
#include "core/config/CoreSettings.h"
#include "core/tables/SharedTables.h"
#include "core/text/Clock.h"
#include "core/text/DateTimeText.h"
#include "core/writers/RowWriter.h"
#include "platform/tables/tests/TestStore.h"

namespace core::testing {

using platform::testing::Engine;
using platform::testing::TestStore;

// The day the fixtures live in, and the next.
inline const QDate kDay(2026, 3, 14);
inline const QDate kNextDay(2026, 3, 15);

class TestHost final : public ArchiveHost {
 public:
  TestHost(SharedTables& tables, RowWriter& writer, CoreSetting& setting, QString root)
      : tables_(tables), writer_(writer), setting_(setting), root_(std::move(root)) {}

  SharedTables& Tables() override { return tables_; }
  const CoreSetting& Setting() const override { return setting_; }
  void WriteLogMessage(int type, const QString& phone, int port, const QString& message,
                       const QString& detail) override;
  void NotifyRootPhone(const QString& text) override { notices << text; }
  std::atomic<bool>& ArchiveBusy() override { return busy; }
  QString MachineRoot() const override { return root_; }
  void EventLog(const QString& text, platform::EventType type) override { events << EventText(text, type); }
  bool EmptyTables() override;

  static QString EventText(const QString& text, platform::EventType type);

  // Runs once at the clearing, under the archive's locks (Clear_Base 1: the
  // row of DeleteAllRecords; 2: EmptyTables).
  std::function<void()> atClearing;
  // Replaces the engine's EmptyTables when set.
  std::function<bool()> emptyTables;

  std::atomic<bool> busy{false};
  QStringList notices;
  QStringList events;

 private:
  void AtClearing();

  SharedTables& tables_;
  RowWriter& writer_;
  CoreSetting& setting_;
  QString root_;
};

// Rows of a table as stable text: "Nmbr|field=value|..." over the fields that
// are not empty, in key order.
QStringList Digest(platform::Table& table);
// Message (or Command) texts of a table in key order.
QStringList Messages(platform::Table& table, const QString& field = QStringLiteral("Message"));

class ArchiveWorld {
 public:
  explicit ArchiveWorld(Engine engine, int busyTimeoutMs = 400);

  // Empty when ready; else why not (no PostgreSQL server).
  QString Unavailable() const { return store.Unavailable(); }
  // Opens the tables; call when available.
  void Open();

  // One abonent, two Log rows, two Receive rows and one row each in Send,
  // Manage and Response, stamped by the clock.
  void Seed();
  // The archive of FLastLogDay is due at the next tick: the day is seen, the
  // clock crosses midnight.
  void CrossMidnight();

  platform::Table& ByName(const QString& name);
  QString ArchiveDir() const { return setting.Arhiv_Dir; }
  QString ArchiveOf(const QDate& day) const;
  QStringList ArchiveFiles() const;  // *.lzh in Arhiv_Dir
  // Expands an archive into a new directory and returns it.
  QString Expand(const QString& archivePath);
  // The digest of one table in an expanded archive.
  QStringList ArchivedDigest(const QString& dir, const QString& table);

  int argc = 1;
  char arg0[8] = "test";
  char* argv[1] = {arg0};
  QCoreApplication app{argc, argv};
  TestStore store;
  QTemporaryDir root;
  TestClock clock{QDateTime(kDay, QTime(23, 59, 58))};
  ScopedClock useClock{clock};
  CoreSetting setting;
  SharedTables tables;
  RowWriter writer;
  TestHost host;
  DailyArchive archive{host};

 private:
  std::vector<std::unique_ptr<QTemporaryDir>> expanded_;
};

inline const QStringList kSixTables{"Log", "Users", "Receive", "Send", "Manage", "Response"};
inline const QStringList kFiveTables{"Log", "Receive", "Send", "Manage", "Response"};

// A peer process on one table, driven from a thread of its own, so that its
// request can wait for a lock that this thread holds.
class ThreadPeer {
 public:
  ThreadPeer(const TestStore& store, const QString& table);
  ~ThreadPeer();
  // Replies of the peer, in the thread; bounded.
  QString Ask(const QString& command);
  // Sends a command without waiting; Reply() collects its answer.
  void AskLater(const QString& command);
  QString Reply();

 private:
  void Run(const TestStore& store, const QString& table);

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<QString> commands_;
  std::deque<QString> replies_;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace core::testing
