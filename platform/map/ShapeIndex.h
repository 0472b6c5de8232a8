#pragma once

#include "platform/map/MapTypes.h"

#include <vector>

namespace platform::map {

// A packed R-tree of the bounds of a set of shapes (sort-tile-recursive):
// built once for a set that no longer changes, it answers which shapes'
// bounds meet a box without looking at the others.
class ShapeIndex {
 public:
  // Below this many shapes a search looks at every shape instead.
  static constexpr int kSmallestIndexed = 64;

  void Build(const std::vector<Shape>& shapes);
  // Indexes of the shapes whose bounds meet `box`, ascending.
  std::vector<int> Candidates(const MapBox& box) const;

 private:
  static constexpr int kFanOut = 16;
  struct Node {
    MapBox box;
    int begin = 0, end = 0;  // children in the level below, or entries for a leaf
  };
  struct Entry {
    MapBox box;
    int shape = 0;
  };

  std::vector<Entry> entries_;
  std::vector<std::vector<Node>> levels_;  // [0] the leaves over entries_, the last the root's level
};

}  // namespace platform::map
