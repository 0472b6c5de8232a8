#include "desk/processing/data/NewRowTracker.h"

namespace desk {

void NewRowTracker::Place(int table, DeskDataSource& source) {
  Place_& p = at(table);
  const TableMark top = source.Mark(table, 0);
  p.position = top.highest;
  p.fingerprint = p.position > 0 ? source.Mark(table, p.position).fingerprint : std::nullopt;
  p.placed = true;
}

int NewRowTracker::Poll(int table, DeskDataSource& source, const std::function<void(const QList<DeskRow>&)>& deliver) {
  Place_& p = at(table);
  if (!p.placed) Place(table, source);
  if (p.position > 0) {
    const TableMark mark = source.Mark(table, p.position);
    // A row the desk can no longer see (an abonent left the subscription, a
    // row deleted) says nothing; a different row under the number does.
    const bool renumbered = mark.highest < p.position ||
                            (mark.fingerprint && p.fingerprint && *mark.fingerprint != *p.fingerprint);
    if (renumbered) {
      p.position = 0;
      p.fingerprint.reset();
    }
  }
  int handed = 0;
  for (;;) {
    const QList<DeskRow> rows = source.RowsAfter(table, p.position, kBatchRows);
    if (rows.isEmpty()) break;
    deliver(rows);
    handed += static_cast<int>(rows.size());
    p.position = rows.last().nmbr;
    p.fingerprint = RowFingerprint(table, rows.last().values);
    if (rows.size() < kBatchRows) break;
  }
  return handed;
}

}  // namespace desk
