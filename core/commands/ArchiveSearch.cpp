#include "core/commands/ArchiveSearch.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <thread>
#include <vector>

#include "core/commands/CommandTexts.h"
#include "core/commands/QuerySql.h"
#include "core/tables/CodedValues.h"
#include "core/tables/Schema.h"
#include "platform/archive/Archive.h"
#include "platform/tables/TableError.h"

namespace core::commands {

namespace {

const QString kReceiveFile = QString::fromLatin1(kReceiveTable) + QStringLiteral(".db");

}  // namespace

QString ArchiveTmpDir(const QString& archiveDir) { return archiveDir + QStringLiteral("/TMP"); }

ArchiveListing ListDailyArchives(const QString& dir, const QDate& from, const QDate& to) {
  static const QRegularExpression kDayName(QStringLiteral("^([0-9]{8})\\.lzh$"),
                                           QRegularExpression::CaseInsensitiveOption);
  ArchiveListing out;
  const QDir d(dir);
  const QStringList names =
      d.entryList({QStringLiteral("*.lzh"), QStringLiteral("*.LZH")}, QDir::Files, QDir::Name);
  QStringList seen;
  for (const QString& name : names) {
    if (seen.contains(name)) continue;  // both patterns match on a case-blind file system
    seen << name;
    const auto m = kDayName.match(name);
    const QDate day = m.hasMatch() ? QDate::fromString(m.captured(1), QStringLiteral("yyyyMMdd")) : QDate();
    if (!day.isValid()) {
      out.ForeignNames << name;
      continue;
    }
    if (day < from || day > to) continue;
    out.Archives.append({day, d.filePath(name)});
  }
  std::sort(out.Archives.begin(), out.Archives.end(),
            [](const DailyArchive& a, const DailyArchive& b) { return a.Day < b.Day; });
  return out;
}

QString ExpandArchive(const QString& archivePath, const QString& tmpDir) {
  QDir tmp(tmpDir);
  if (tmp.exists() && !tmp.removeRecursively())
    throw platform::ArchiveError(QStringLiteral("%1: cannot empty %2").arg(archivePath, tmpDir));
  if (!QDir().mkpath(tmpDir))
    throw platform::ArchiveError(QStringLiteral("%1: cannot create %2").arg(archivePath, tmpDir));
  // Only the Receive member: the other tables of the day are not searched.
  platform::ExpandArchive(
      archivePath, tmpDir, [](const QString& name) { return name.startsWith(QString::fromLatin1(kReceiveTable)); },
      true);
  const QString file = QDir(tmpDir).filePath(kReceiveFile);
  if (!QFileInfo(file).isFile())
    throw platform::ArchiveError(QStringLiteral("%1: no member %2").arg(archivePath, kReceiveFile));
  return file;
}

namespace {

// What one archive gave: its groups and Log rows in order, or why it was skipped.
struct DayResult {
  bool searched = false;
  QString text;
  QList<PendingLog> logs;
};

// Workers beside the command thread: expanding a day's archive is most of
// its cost and the days do not depend on each other.
int SearchWorkers(qsizetype archives) {
  const int cores = std::max(1, QThread::idealThreadCount());
  return int(std::clamp<qsizetype>(archives, 1, std::min(cores, 4)));
}

}  // namespace

ArchiveSearchResult SearchArchives(const ArchiveSearchPlan& plan, const std::atomic<bool>* cancel) {
  ArchiveSearchResult result;
  const QueryRequest& r = plan.Request;
  const QDate last = std::min(r.ToDate, plan.LastArchiveDay);
  if (!(r.FromDate <= last)) return result;
  const ArchiveListing listing = ListDailyArchives(plan.ArchiveDir, r.FromDate, last);
  for (const QString& name : listing.ForeignNames)
    result.Logs.append({tmWarning, QString(), kArchiveNameSkipped.toString() + name, kQuery.toString()});
  if (listing.Archives.isEmpty()) return result;

  const QStringList sql = BuildQuerySql(r.Type);
  const GroupFilter filter{r.Class, r.OnlyThisClass, r.OnlyThisDate};
  const QString tmpDir = ArchiveTmpDir(plan.ArchiveDir);
  std::atomic<bool> stop{false};
  auto cancelled = [&] { return stop.load() || (cancel && cancel->load()); };

  // Each worker expands into a folder of its own under TMP; what the last
  // day's archive held is left in TMP itself, as one expansion after the
  // other would leave it.
  QDir(tmpDir).removeRecursively();
  const qsizetype days = listing.Archives.size();
  std::vector<DayResult> found(static_cast<std::size_t>(days));
  std::atomic<qsizetype> next{0};
  auto work = [&](int worker, bool justOne) {
    const QString own = tmpDir + QStringLiteral("/.search%1").arg(worker);
    for (qsizetype i = next++; i < days && !cancelled(); i = next++) {
      const DailyArchive& archive = listing.Archives[i];
      DayResult& day = found[std::size_t(i)];
      const QString name = QFileInfo(archive.Path).fileName();
      try {
        const QString file = ExpandArchive(archive.Path, own);
        const QStringList messages = RunQueryOnFile(file, sql, r);
        day.searched = true;
        for (const QString& message : messages) {
          if (cancelled()) return;
          AppendMatchingGroups(day.text, message, filter, archive.Day, [&](int type, const QString& text) {
            day.logs.append({type, QString(), text, kQuery.toString()});
          });
        }
        if (i == days - 1) {
          QFile::remove(tmpDir + QLatin1Char('/') + QFileInfo(file).fileName());
          QFile::rename(file, tmpDir + QLatin1Char('/') + QFileInfo(file).fileName());
        }
      } catch (const platform::ArchiveError& e) {
        day.logs.append({tmError, QString(), kArchiveSkipped.toString() + name, e.Message()});
      } catch (const std::exception& e) {  // TableError, or what a worker thread could not let out
        day.logs.append({tmError, QString(), kArchiveSkipped.toString() + name, QString::fromUtf8(e.what())});
      }
      if (justOne) return;
    }
  };
  {
    // The archive reader builds some of its tables on the first member it
    // reads, without a lock: the first day is read alone, the rest at once.
    work(0, true);
    std::vector<std::thread> workers;
    const int count = SearchWorkers(days);
    for (int w = 1; w < count; ++w) workers.emplace_back(work, w, false);
    work(0, false);
    for (std::thread& t : workers) t.join();
    for (int w = 0; w < count; ++w) QDir(tmpDir + QStringLiteral("/.search%1").arg(w)).removeRecursively();
  }
  if (cancelled()) {
    result.Cancelled = true;
    return result;
  }
  // In the order of the days, as one search after the other gives them.
  for (DayResult& day : found) {
    if (day.searched) ++result.ArchivesSearched;
    result.Text += day.text;
    result.Logs.append(day.logs);
  }
  return result;
}

}  // namespace core::commands
