#pragma once

// The search of a query over the daily archives: Arhiv_Dir/yyyymmdd.lzh, one
// LHA archive per day holding one standalone SQLite file per table
// (Receive.db among them). Runs in the command poller's thread, with
// connections of its own to the expanded files, so that the main thread goes
// on serving the channels meanwhile; it touches no table object of the
// service and writes no row itself: its Log rows travel back with the result.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

#include "core/commands/MatchingGroups.h"
#include "core/commands/QueryRequest.h"

namespace core::commands {

// A Log row to be written by the main thread.
struct PendingLog {
  int Type = 0;
  QString Phone;  // empty: none
  QString Message;
  QString Detail;
};

struct DailyArchive {
  QDate Day;
  QString Path;
};

struct ArchiveListing {
  QList<DailyArchive> Archives;  // in date order
  QStringList ForeignNames;      // *.lzh files whose name is no day
};

// The daily archives in `dir` of the days from `from` to `to`, in date order
// whatever order the directory gives. A name must be yyyymmdd.lzh (".lzh" in
// any case) of a real day; other *.lzh names are listed apart.
ArchiveListing ListDailyArchives(const QString& dir, const QDate& from, const QDate& to);

// Empties `tmpDir` (so that it holds only the archive being searched) and
// expands the archive's Receive member into it; returns the path of the
// expanded table file. Throws platform::ArchiveError for an archive that is
// not a readable LHA archive, a damaged member or one without Receive.db.
QString ExpandArchive(const QString& archivePath, const QString& tmpDir);

struct ArchiveSearchPlan {
  QueryRequest Request;
  QString ArchiveDir;  // Arhiv_Dir; expansion into Arhiv_Dir/TMP
  QDate LastArchiveDay;  // the search ends at the earlier of this and ToDate
};

struct ArchiveSearchResult {
  QString Text;  // the kept groups, in the order found
  QList<PendingLog> Logs;
  int ArchivesSearched = 0;
  bool Cancelled = false;
};

// Runs the query over every archive of the plan in date order. A damaged or
// foreign archive is skipped with a Log row; `cancel` is looked at between
// archives and between the messages of one.
ArchiveSearchResult SearchArchives(const ArchiveSearchPlan& plan, const std::atomic<bool>* cancel = nullptr);

// The directory the archives are expanded into.
QString ArchiveTmpDir(const QString& archiveDir);

}  // namespace core::commands
