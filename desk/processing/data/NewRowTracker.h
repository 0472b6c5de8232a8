#pragma once

#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <optional>

#include "desk/processing/data/DeskDataSource.h"

namespace desk {

// Where each watched table stands for the desk: the number of the last row
// handed on and that row's fingerprint. New rows are those numbered above
// it, so rows that come while the desk is away or re-subscribing are all
// handed on once when it is back, none twice. A table whose numbering
// started again (emptied by the daily clearing) is noticed by its highest
// number falling below the position, or by the row at the position no longer
// being the row that was handed on; its rows are then taken from the start.
class NewRowTracker {
 public:
  // Rows fetched per read; a long backlog is read in several.
  static constexpr int kBatchRows = 1000;

  bool Placed(int table) const { return at(table).placed; }
  int Position(int table) const { return at(table).position; }
  // Forgets every position (another set of tables).
  void Reset() { places_ = {}; }

  // At the first subscription: the rows present now are never handed on.
  void Place(int table, DeskDataSource& source);
  // Hands every new row of the table to `deliver`, in order, in batches.
  // Returns how many. Throws what the source throws.
  int Poll(int table, DeskDataSource& source, const std::function<void(const QList<DeskRow>&)>& deliver);

 private:
  struct Place_ {
    bool placed = false;
    int position = 0;
    std::optional<QString> fingerprint;
  };
  Place_& at(int table) { return places_.at(static_cast<std::size_t>(table)); }
  const Place_& at(int table) const { return places_.at(static_cast<std::size_t>(table)); }
  std::array<Place_, kDeskTableCount> places_{};
};

}  // namespace desk
