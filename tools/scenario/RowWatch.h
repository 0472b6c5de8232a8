#pragma once

// What `make run` prints of the tables while the world runs: every Receive
// and Log row of this run once, every Send row when it comes and again at
// each change of its status. One short line a row, for an operator to follow:
//
//   14:02:11 Receive COM1 +799900000001 GPS #1#4#0#4807.038,N,01131.000,E
//   14:02:12 Send    -    +799900000002 #7 ssQueued: #1#02#00#3,1
//   14:02:13 Send    COM2 +799900000002 #7 ssQueued -> ssSent
//   14:02:13 Log     COM2 Сообщение передано

#include <QHash>
#include <QSet>
#include <QStringList>

#include "tools/scenario/Snapshot.h"

namespace scenario {

class RowWatch {
 public:
  // Where the tables stand when the run begins: none of these rows is shown,
  // but a later status change of one of the Send rows is (it is this run's).
  void Begin(const Snapshot& tables);
  // The lines for what came or changed since the last look, table by table
  // in the order of their rows. A table missing from `tables` (busy this
  // time) changes nothing: its rows show at a later look.
  QStringList Look(const Snapshot& tables);

 private:
  struct Mark {
    int first = 0;     // highest Nmbr at the beginning
    QSet<int> shown;   // above it, shown already
  };
  static bool IsNew(Mark& mark, int nmbr);

  Mark receive_, log_, send_;
  QHash<int, int> sendStatus_;  // Send Nmbr -> the status last shown or found at the beginning
};

}  // namespace scenario
