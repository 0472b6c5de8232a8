#pragma once

// The daily archive of the core service: once a day, at the first tick of
// the one-second SysTime timer that finds a new date, and at the start when
// the last Log row is older than today, the six tables are packed into
// Arhiv_Dir/yyyymmdd.lzh (the day that ended) and then kept, cleared or
// emptied as Clear_Base says.
//
// The archive holds one member per table, Log.db, Users.db, Receive.db,
// Send.db, Manage.db and Response.db: a standalone SQLite copy of the table
// (platform::Table::SnapshotTo), whatever engine holds the live tables, so
// the query and the panel open an archived day the same way everywhere.
//
// Nothing is lost:
// - the tables are write-locked from before the copy to after the clearing,
//   so a row another program writes meanwhile waits for the lock and lands in
//   the cleared tables instead of being deleted unarchived;
// - no row is deleted unless the archive was written whole and read back
//   (members, sizes, CRC); a failed archive deletes nothing, is logged (Log
//   row type 2 with the reason) and notified to the root phone;
// - an archive of the same day that is already there is kept as it is, and
//   the tables are then not cleared;
// - locks taken are released whatever step fails.

#include <QString>
#include <QTimer>

#include "core/archive/ArchiveHost.h"
#include "core/archive/SocketServer.h"

namespace core {

class DailyArchive {
 public:
  enum class Outcome {
    Archived,     // archive written and verified, tables cleared as configured
    NotArchived,  // Clear_Base is none of 0, 1, 2: nothing done
    NoTables,     // none of the six tables exists: nothing to archive
    Failed,       // see LastError(); no row was deleted unarchived
  };

  // Takes nothing from the host yet: it may be made while the service is
  // being constructed. Lives in the thread of the tables (the main thread).
  explicit DailyArchive(ArchiveHost& host);
  ~DailyArchive();

  DailyArchive(const DailyArchive&) = delete;
  DailyArchive& operator=(const DailyArchive&) = delete;

  // The day check of the start: the date of the last Log row, when there is
  // one and it is not today, is a day whose archive is due; with Arhiv_Base
  // it is archived now, under that date. FLastLogDay is today afterwards in
  // every case. Errors reading Log reach the caller; a failed archive does
  // not (it is logged and notified, and the start goes on).
  void CheckDayAtStart();

  // SysTime: on at the end of the start, off at the stop.
  void StartTimer();
  void StopTimer();
  bool TimerActive() const { return timer_.isActive(); }

  // One tick: the restart of the socket server when pending, then the day
  // rollover. Never throws (a timer event has nobody to throw to).
  void SysTimeTimer();

  // The archive of FLastLogDay and the clearing. FArchiveBusy is set while
  // it runs.
  Outcome ArchiveDatabase();

  // -1 "SocketServer" not installed, 0 stopped, 1 other state, 2 running.
  int GetSocketServerState();

  // "MM/dd/yyyy" of the day last seen.
  QString LastLogDay() const { return FLastLogDay; }
  void SetLastLogDay(const QString& day) { FLastLogDay = day; }
  bool RestartSocketServerPending() const { return FRestartSocketServer; }
  // Arhiv_Dir/yyyymmdd.lzh of FLastLogDay; empty when FLastLogDay is no date.
  QString ArchivePath() const;
  // Why the last ArchiveDatabase failed.
  QString LastError() const { return lastError_; }

  // Tests: the waits of the socket server's controller.
  void SetSocketServerTimeouts(const platform::ControllerTimeouts& timeouts) { socketServer_.SetTimeouts(timeouts); }

 private:
  class TimerPause;

  // Copies the tables into a working directory and writes and verifies the
  // archive; throws on any failure (a partly written archive is removed).
  void CompressDatabase(const QString& archivePath);
  void ClearTables(int clearBase);
  bool AnyTableExists();
  void ReleaseLocks();
  void ReportFailure(const QString& error);
  // A Log row whose own failure goes to the event log.
  void Log(int type, QStringView message, const QString& detail = QString());

  ArchiveHost& host_;
  QTimer timer_;
  bool timerWanted_ = false;
  SocketServer socketServer_;
  QString FLastLogDay;
  bool FRestartSocketServer = false;
  QString lastError_;
};

}  // namespace core
