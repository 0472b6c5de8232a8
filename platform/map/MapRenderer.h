#pragma once

#include "platform/map/MapModel.h"
#include "platform/map/MapTypes.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

class QPainter;

namespace platform::map {

// Map units to pixels: `extents` fill a picture of `size` pixels, north up.
struct Viewport {
  MapBox extents;
  QSize size;

  double scaleX() const { return extents.width() > 0 ? size.width() / extents.width() : 0; }
  double scaleY() const { return extents.height() > 0 ? size.height() / extents.height() : 0; }
  QPointF toPixel(double x, double y) const {
    return {(x - extents.xMin) * scaleX(), (extents.yMax - y) * scaleY()};
  }
};

// What part of the picture to draw: the file layers (which a view keeps in a
// cached picture), the rest over them, or all.
enum class RenderPass { Base, Overlay, All };

// One thing drawn on the map. Items are drawn by ascending z, and in the
// order they were listed among equal z.
class RenderItem {
 public:
  virtual ~RenderItem() = default;
  virtual int z() const = 0;
  // Draws what may show inside the pixel rows `rows` (the whole picture, or
  // one band of it drawn on a thread of its own).
  virtual void render(QPainter& painter, const Viewport& viewport, const QRect& rows) const = 0;
  // Items that only draw shapes can be drawn band by band, in parallel;
  // their work is the number of vertices they would draw.
  virtual bool bandable() const { return false; }
  virtual std::size_t work(const Viewport&) const { return 0; }
};

// Draws a model: file layers in layer order, then the layers made in memory,
// then the labels, then drawings in map and in screen coordinates.
class MapRenderer {
 public:
  explicit MapRenderer(const MapModel& model);

  void render(QPainter& painter, const Viewport& viewport, RenderPass pass = RenderPass::All) const;
  // The same into a 32-bit picture of the viewport's size: large layers are
  // drawn in horizontal bands on up to Threads() threads at once.
  void render(QImage& image, const Viewport& viewport, RenderPass pass = RenderPass::All) const;
  // The model's picture of `extents` (fitted to the aspect of `size`).
  QImage SnapShot(const MapBox& extents, QSize size) const;

  int Threads() const { return threads_; }
  void SetThreads(int threads) { threads_ = std::max(1, threads); }
  // Below this many vertices in view a picture is drawn on one thread.
  static constexpr std::size_t kBandedWork = 50000;

 private:
  std::vector<std::unique_ptr<RenderItem>> items(RenderPass pass) const;
  void renderBands(QImage& image, const Viewport& viewport, std::span<const std::unique_ptr<RenderItem>> items,
                   int bands) const;

  const MapModel& model_;
  int threads_;
};

}  // namespace platform::map
