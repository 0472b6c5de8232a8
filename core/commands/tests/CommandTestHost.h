#pragma once

// A service stand-in for the command queue: real shared tables on a test
// store (SQLite or PostgreSQL) with the real Log writer, a fake set of
// channels and a recorded stop; and the daily archives made the way the
// archiver makes them.

#include <QCoreApplication>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTime>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>

#include "core/commands/CommandHost.h"
#include "core/tables/SharedTables.h"
#include "core/writers/RowWriter.h"
#include "platform/tables/tests/TestStore.h"

namespace core::commands::testing {

class CommandTestHost : public CommandHost {
 public:
  CommandTestHost(const platform::testing::TestStore& store, const QString& archiveDir);

  SharedTables& Tables() override { return tables; }
  void WriteLogMessage(int type, const QString& phone, int port, const QString& message,
                       const QString& detail) override {
    writer.WriteLogMessage(type, phone, port, message, detail);
  }
  QString ArchiveDir() const override { return archiveDir; }
  QString LastLogDay() const override { return lastLogDay; }
  bool ArchiveBusy() const override { return archiveBusy.load(); }
  bool ChannelOpen(int channel) override { return openChannels.count(channel) > 0; }
  void CloseChannel(int channel) override;
  void CheckChannel(int channel) override;
  void StopService() override { ++stops; }

  QTemporaryDir binDir;
  SharedTables tables;
  RowWriter writer;
  QString archiveDir;
  QString lastLogDay;
  std::atomic<bool> archiveBusy{false};
  std::set<int> openChannels;
  QStringList channelCalls;  // "close 3", "check 3" in the order made
  int stops = 0;
};

// Spins the event loop until `done` or the time-out; the result of `done`.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Every row of a table in key order.
QList<QVariantMap> Rows(platform::Table& table);
// The Message texts of the Log rows, in order.
QStringList LogMessages(SharedTables& tables);

// One stored message of a Receive table.
struct StoredMessage {
  QDate date;
  QTime time;
  QString phone;
  int classMessage = 0;
  QString message;
};

// Writes `archiveDir`/yyyymmdd.lzh for `day` as the daily archive does: one
// standalone SQLite file per table (Receive with `messages`, and an empty
// Log beside it), written with the real archiver.
void WriteDailyArchive(const QString& archiveDir, const QDate& day, const QList<StoredMessage>& messages);
// Appends to a Receive table.
void AppendMessages(platform::Table& receive, const QList<StoredMessage>& messages);

}  // namespace core::commands::testing
