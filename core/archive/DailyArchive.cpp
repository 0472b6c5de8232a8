#include "core/archive/DailyArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <stdexcept>

#include "core/archive/ArchiveTexts.h"
#include "core/config/CoreSettings.h"
#include "core/service/ServiceTexts.h"
#include "core/tables/CodedValues.h"
#include "core/tables/SharedTables.h"
#include "core/text/DateTimeText.h"
#include "platform/archive/Archive.h"

namespace core {

namespace {

constexpr int kSysTimeIntervalMs = 1000;

// A step of the archive that failed; the text is the Log row's detail.
class ArchiveStepError : public std::runtime_error {
 public:
  explicit ArchiveStepError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// FArchiveBusy for the whole run, cleared however it ends.
class BusyFlag {
 public:
  explicit BusyFlag(std::atomic<bool>& flag) : flag_(flag) { flag_ = true; }
  ~BusyFlag() { flag_ = false; }
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;

 private:
  std::atomic<bool>& flag_;
};

QString ErrorText(const std::exception& e) {
  if (const auto* archive = dynamic_cast<const platform::ArchiveError*>(&e)) return archive->Message();
  return QString::fromUtf8(e.what());
}

// The tables in the order they go into the archive.
std::array<platform::Table*, 6> ArchiveOrder(SharedTables& t) {
  return {&t.LogTable(), &t.UserTable(), &t.ReceiveTable(), &t.SendTable(), &t.CommandTable(), &t.ResponseTable()};
}

}  // namespace

bool ArchiveHost::EmptyTables() { return Tables().EmptyTables(); }

// SysTime is off while a tick works (the Part's "disable SysTime ... enable
// SysTime"); it comes back only when the service still wants it, so a stop
// during a start of the socket server (a wait with the event loop running)
// is not undone.
class DailyArchive::TimerPause {
 public:
  explicit TimerPause(DailyArchive& archive) : archive_(archive) { archive_.timer_.stop(); }
  ~TimerPause() {
    if (archive_.timerWanted_) archive_.timer_.start();
  }
  TimerPause(const TimerPause&) = delete;
  TimerPause& operator=(const TimerPause&) = delete;

 private:
  DailyArchive& archive_;
};

DailyArchive::DailyArchive(ArchiveHost& host) : host_(host) {
  timer_.setInterval(kSysTimeIntervalMs);
  QObject::connect(&timer_, &QTimer::timeout, [this] { SysTimeTimer(); });
}

DailyArchive::~DailyArchive() = default;

void DailyArchive::StartTimer() {
  timerWanted_ = true;
  timer_.start();
}

void DailyArchive::StopTimer() {
  timerWanted_ = false;
  timer_.stop();
}

QString DailyArchive::ArchivePath() const {
  const std::optional<QDate> day = ParseDateText(FLastLogDay);
  if (!day) return QString();
  return QDir(host_.Setting().Arhiv_Dir).filePath(day->toString(u"yyyyMMdd") + QStringLiteral(".lzh"));
}

void DailyArchive::Log(int type, QStringView message, const QString& detail) {
  try {
    host_.WriteLogMessage(type, QString::fromLatin1(kNoPhone), 0, message.toString(), detail);
  } catch (const std::exception& e) {
    host_.EventLog(message.toString() + QStringLiteral(": ") + QString::fromUtf8(e.what()),
                   platform::EventType::Error);
  }
}

// ---- start and timer ----------------------------------------------------------

void DailyArchive::CheckDayAtStart() {
  const QString today = CurrentDateText();
  // From here on the service watches today, however the check ends.
  struct Today {
    QString& day;
    const QString& today;
    ~Today() { day = today; }
  } moveOn{FLastLogDay, today};

  platform::Table& log = host_.Tables().LogTable();
  if (!log.IsOpen()) return;
  host_.EventLog(texts::kReadingRecordCounter.toString(), platform::EventType::Information);
  if (log.RecordCount() == 0) return;
  log.Last();
  const QDate last = log.Value(QStringLiteral("DateEvent")).toDate();
  if (!last.isValid()) return;
  FLastLogDay = DateText(last);
  // The service may have been stopped for several days: the one archive due
  // is that of the last day with Log rows.
  if (FLastLogDay != today && host_.Setting().Arhiv_Base) ArchiveDatabase();
}

void DailyArchive::SysTimeTimer() {
  try {
    if (FRestartSocketServer) {
      TimerPause pause(*this);
      switch (GetSocketServerState()) {
        case -1:
          Log(tmError, texts::kSocketServerStartError);
          break;
        case 0: {
          // Asked again at every tick that finds it stopped, until it runs.
          Log(tmInformation, texts::kStartingSocketServer);
          QString error;
          if (!socketServer_.Start(&error))
            host_.EventLog(texts::kSocketServerName.toString() + QStringLiteral(": ") + error, platform::EventType::Warning);
          break;
        }
        case 2:
          FRestartSocketServer = false;
          break;
        default:
          break;  // on its way: the next tick looks again
      }
    }
    const QString today = CurrentDateText();
    if (today != FLastLogDay) {
      TimerPause pause(*this);
      const bool archived = host_.Setting().Arhiv_Base && ArchiveDatabase() == Outcome::Archived;
      // The day moves on whatever the archive did; the row says only what
      // really happened.
      FLastLogDay = today;
      if (archived) Log(tmInformation, texts::kArchiveCreated);
    }
  } catch (const std::exception& e) {
    host_.EventLog(QString::fromUtf8(e.what()), platform::EventType::Error);
  }
}

int DailyArchive::GetSocketServerState() { return socketServer_.State(host_.MachineRoot()); }

// ---- the archive --------------------------------------------------------------

DailyArchive::Outcome DailyArchive::ArchiveDatabase() {
  BusyFlag busy(host_.ArchiveBusy());
  lastError_.clear();

  if (GetSocketServerState() == 2) {
    Log(tmInformation, texts::kStoppingSocketServer);
    socketServer_.Stop();  // not waited for: the archive starts at once
    FRestartSocketServer = true;
  }

  SharedTables& tables = host_.Tables();
  const int clearBase = host_.Setting().Clear_Base;
  try {
    tables.FlushTables();
    if (clearBase > 2) return Outcome::NotArchived;

    const QString path = ArchivePath();
    if (path.isEmpty())
      throw ArchiveStepError(QStringLiteral("the day \"%1\" is not a date; no archive is named after it").arg(FLastLogDay));
    // The archive of a day is written once. One that is there (a second run
    // of the same day, a clock set back) is kept, and the tables are not
    // cleared: their rows would be in no archive.
    if (QFileInfo::exists(path))
      throw ArchiveStepError(
          QStringLiteral("the archive %1 exists already; it is kept and the tables are not cleared").arg(path));
    if (!AnyTableExists()) {
      host_.EventLog(texts::kNoDatabaseFiles.toString(), platform::EventType::Error);
      return Outcome::NoTables;
    }

    // Locked from before the copy to after the clearing (Flush would let a
    // waiting writer in between, so it ran before the lock).
    tables.LockTables();
    try {
      CompressDatabase(path);
      ClearTables(clearBase);
      tables.UnlockTables();
    } catch (...) {
      ReleaseLocks();
      throw;
    }
    return Outcome::Archived;
  } catch (const std::exception& e) {
    ReportFailure(ErrorText(e));
    return Outcome::Failed;
  }
}

bool DailyArchive::AnyTableExists() {
  for (platform::Table* t : ArchiveOrder(host_.Tables()))
    if (t->IsOpen() || t->Exists()) return true;
  return false;
}

void DailyArchive::CompressDatabase(const QString& archivePath) {
  const QString archiveDir = host_.Setting().Arhiv_Dir;
  // The copies are made beside the archives (the data may be large for a
  // memory-backed /tmp); the directory goes with this scope.
  QTemporaryDir work(QDir(archiveDir).filePath(QStringLiteral(".snapshot-XXXXXX")));
  if (!work.isValid())
    throw ArchiveStepError(QStringLiteral("cannot make a working directory in %1: %2").arg(archiveDir, work.errorString()));

  QStringList files;
  for (platform::Table* t : ArchiveOrder(host_.Tables())) {
    if (!t->IsOpen() && !t->Exists()) continue;
    const QString file = QDir(work.path()).filePath(t->Name() + QStringLiteral(".db"));
    t->SnapshotTo(file);
    files << file;
  }

  const QVector<platform::ArchiveMember> members = platform::WriteArchive(archivePath, files, false);
  try {
    platform::VerifyArchive(archivePath, members);
  } catch (...) {
    // An archive that does not read back is worth nothing, and left in place
    // it would keep the day from being archived again.
    QFile::remove(archivePath);
    throw;
  }
}

void DailyArchive::ClearTables(int clearBase) {
  SharedTables& tables = host_.Tables();
  switch (clearBase) {
    case 1:
      tables.DeleteAllRecords();
      break;
    case 2:
      // Emptied in place under the same lock, numbering restarted; a program
      // that holds a table merely open goes on with the emptied table.
      if (!host_.EmptyTables()) {
        tables.DeleteAllRecords();
        Log(tmWarning, texts::kOnlyTablesCleared, texts::kOnlyTablesClearedDetail.toString());
      }
      break;
    default:
      break;  // 0: the rows stay
  }
}

void DailyArchive::ReleaseLocks() {
  SharedTables& t = host_.Tables();
  for (platform::Table* table : ArchiveOrder(t)) {
    try {
      table->Unlock();
    } catch (const std::exception& e) {
      host_.EventLog(QString::fromUtf8(e.what()), platform::EventType::Error);
    }
  }
}

void DailyArchive::ReportFailure(const QString& error) {
  lastError_ = error;
  host_.EventLog(texts::kArchiveFailed.toString() + QStringLiteral(" ") + error, platform::EventType::Error);
  Log(tmError, texts::kArchiveFailed, error);
  try {
    host_.NotifyRootPhone(texts::kNoticeArchiveError.toString());
  } catch (const std::exception& e) {
    host_.EventLog(QString::fromUtf8(e.what()), platform::EventType::Error);
  }
}

}  // namespace core
