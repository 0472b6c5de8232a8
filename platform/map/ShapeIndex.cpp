#include "platform/map/ShapeIndex.h"

#include <algorithm>
#include <cmath>

namespace platform::map {

namespace {

double centreX(const MapBox& b) { return (b.xMin + b.xMax) / 2; }
double centreY(const MapBox& b) { return (b.yMin + b.yMax) / 2; }

MapBox unite(MapBox a, const MapBox& b) {
  a.include(b.xMin, b.yMin);
  a.include(b.xMax, b.yMax);
  return a;
}

}  // namespace

void ShapeIndex::Build(const std::vector<Shape>& shapes) {
  entries_.clear();
  levels_.clear();
  for (int i = 0; i < int(shapes.size()); ++i)
    if (!shapes[std::size_t(i)].points.empty()) entries_.push_back({shapes[std::size_t(i)].bounds, i});
  if (entries_.empty()) return;

  // Tiles: vertical slices by the centres' x, each sorted by y, so that the
  // shapes of one leaf lie close together.
  const std::size_t n = entries_.size();
  const std::size_t leaves = (n + kFanOut - 1) / kFanOut;
  const std::size_t slices = std::max<std::size_t>(1, std::size_t(std::ceil(std::sqrt(double(leaves)))));
  const std::size_t perSlice = slices * kFanOut;
  std::sort(entries_.begin(), entries_.end(),
            [](const Entry& a, const Entry& b) { return centreX(a.box) < centreX(b.box); });
  for (std::size_t from = 0; from < n; from += perSlice) {
    const auto first = entries_.begin() + std::ptrdiff_t(from);
    const auto last = entries_.begin() + std::ptrdiff_t(std::min(n, from + perSlice));
    std::sort(first, last, [](const Entry& a, const Entry& b) { return centreY(a.box) < centreY(b.box); });
  }

  std::vector<Node> level;
  for (int from = 0; from < int(n); from += kFanOut) {
    Node node{entries_[std::size_t(from)].box, from, std::min(int(n), from + kFanOut)};
    for (int i = node.begin; i < node.end; ++i) node.box = unite(node.box, entries_[std::size_t(i)].box);
    level.push_back(node);
  }
  levels_.push_back(std::move(level));
  while (levels_.back().size() > 1) {
    const std::vector<Node>& below = levels_.back();
    std::vector<Node> up;
    for (int from = 0; from < int(below.size()); from += kFanOut) {
      Node node{below[std::size_t(from)].box, from, std::min(int(below.size()), from + kFanOut)};
      for (int i = node.begin; i < node.end; ++i) node.box = unite(node.box, below[std::size_t(i)].box);
      up.push_back(node);
    }
    levels_.push_back(std::move(up));
  }
}

std::vector<int> ShapeIndex::Candidates(const MapBox& box) const {
  std::vector<int> found;
  if (levels_.empty()) return found;
  struct Step {
    int level, node;
  };
  std::vector<Step> todo;
  const int top = int(levels_.size()) - 1;
  for (int i = 0; i < int(levels_[std::size_t(top)].size()); ++i) todo.push_back({top, i});
  while (!todo.empty()) {
    const Step step = todo.back();
    todo.pop_back();
    const Node& node = levels_[std::size_t(step.level)][std::size_t(step.node)];
    if (!node.box.intersects(box)) continue;
    if (step.level == 0) {
      for (int i = node.begin; i < node.end; ++i)
        if (entries_[std::size_t(i)].box.intersects(box)) found.push_back(entries_[std::size_t(i)].shape);
    } else {
      for (int i = node.begin; i < node.end; ++i) todo.push_back({step.level - 1, i});
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace platform::map
