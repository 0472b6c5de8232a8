#include "core/commands/ArchiveSearch.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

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

ArchiveSearchResult SearchArchives(const ArchiveSearchPlan& plan, const std::atomic<bool>* cancel) {
  ArchiveSearchResult result;
  const QueryRequest& r = plan.Request;
  const QDate last = std::min(r.ToDate, plan.LastArchiveDay);
  if (!(r.FromDate <= last)) return result;
  const ArchiveListing listing = ListDailyArchives(plan.ArchiveDir, r.FromDate, last);
  for (const QString& name : listing.ForeignNames)
    result.Logs.append({tmWarning, QString(), kArchiveNameSkipped.toString() + name, kQuery.toString()});

  const QStringList sql = BuildQuerySql(r.Type);
  const GroupFilter filter{r.Class, r.OnlyThisClass, r.OnlyThisDate};
  const QString tmpDir = ArchiveTmpDir(plan.ArchiveDir);
  auto cancelled = [&] { return cancel && cancel->load(); };
  for (const DailyArchive& archive : listing.Archives) {
    if (cancelled()) {
      result.Cancelled = true;
      return result;
    }
    QStringList messages;
    try {
      messages = RunQueryOnFile(ExpandArchive(archive.Path, tmpDir), sql, r);
    } catch (const platform::ArchiveError& e) {
      result.Logs.append({tmError, QString(), kArchiveSkipped.toString() + QFileInfo(archive.Path).fileName(),
                          e.Message()});
      continue;
    } catch (const platform::TableError& e) {
      result.Logs.append({tmError, QString(), kArchiveSkipped.toString() + QFileInfo(archive.Path).fileName(),
                          QString::fromUtf8(e.what())});
      continue;
    }
    ++result.ArchivesSearched;
    for (const QString& message : messages) {
      if (cancelled()) {
        result.Cancelled = true;
        return result;
      }
      AppendMatchingGroups(result.Text, message, filter, archive.Day, [&](int type, const QString& text) {
        result.Logs.append({type, QString(), text, kQuery.toString()});
      });
    }
  }
  return result;
}

}  // namespace core::commands
