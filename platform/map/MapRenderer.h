#pragma once

#include "platform/map/MapModel.h"
#include "platform/map/MapTypes.h"

#include <QImage>
#include <QPointF>
#include <QSize>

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
  virtual void render(QPainter& painter, const Viewport& viewport) const = 0;
};

// Draws a model: file layers in layer order, then the layers made in memory,
// then the labels, then drawings in map and in screen coordinates.
class MapRenderer {
 public:
  explicit MapRenderer(const MapModel& model) : model_(model) {}

  void render(QPainter& painter, const Viewport& viewport, RenderPass pass = RenderPass::All) const;
  // The model's picture of `extents` (fitted to the aspect of `size`).
  QImage SnapShot(const MapBox& extents, QSize size) const;

 private:
  const MapModel& model_;
};

}  // namespace platform::map
