#pragma once

// The end of a run: the ledger of the world held against the tables and the
// daily archives alone. Each check gives its counts and, when it fails, the
// first offending rows. What the core cannot help (a message the network
// never handed over, a queued row the daily clearing took before its turn)
// is counted apart from what the core lost or made up.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "tools/scenario/Ledger.h"
#include "tools/scenario/Snapshot.h"

namespace scenario {

struct CheckResult {
  QString name;
  bool ok = true;
  QStringList counts;    // "stored once 120", ...
  QStringList problems;  // the first few offending rows
};

struct Verdict {
  QList<CheckResult> checks;
  // Headline figures for the summary and the soak report.
  int messagesSent = 0, messagesStoredOnce = 0, messagesLost = 0, messagesDuplicated = 0;
  int commandsSent = 0, commandsDuplicated = 0;
  bool ok() const {
    for (const CheckResult& c : checks)
      if (!c.ok) return false;
    return true;
  }
};

struct CheckOptions {
  // Whether the run crossed a midnight (the archive of the first day must
  // exist and hold that day's rows).
  bool expectArchive = true;
  // Faults whose Log evidence is looked for (a lock shorter than the busy
  // time-out leaves none by design).
  bool faultsInLog = true;
  // Rows of the new day's first seconds may land in the old day's archive
  // (written between midnight and the archive's tick): how many seconds.
  int lateArchiveSeconds = 5;
};

Verdict CheckRun(const Ledger& ledger, const Snapshot& snapshot, const CheckOptions& options = {});

// The summary as text lines.
QStringList FormatVerdict(const Verdict& verdict);

}  // namespace scenario
