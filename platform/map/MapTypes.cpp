#include "platform/map/MapTypes.h"

#include <algorithm>
#include <cmath>

namespace platform::map {

void MapBox::include(double x, double y) {
  xMin = std::min(xMin, x);
  yMin = std::min(yMin, y);
  xMax = std::max(xMax, x);
  yMax = std::max(yMax, y);
}

MapBox fitToAspect(const MapBox& box, QSize size) {
  if (size.width() <= 0 || size.height() <= 0) return box;
  double w = box.width(), h = box.height();
  if (w <= 0 && h <= 0) w = h = 1e-6;  // a single point still gives a view
  const double unitsPerPixel = std::max(w / size.width(), h / size.height());
  const double halfW = unitsPerPixel * size.width() / 2;
  const double halfH = unitsPerPixel * size.height() / 2;
  const double cx = (box.xMin + box.xMax) / 2, cy = (box.yMin + box.yMax) / 2;
  return {cx - halfW, cy - halfH, cx + halfW, cy + halfH};
}

QColor colorFromBgr(std::uint32_t bgr, int alpha) {
  return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF), alpha);
}

int baseShapeType(int type) {
  switch (type) {
    case 11: case 21: return ShapePoint;
    case 13: case 23: return ShapePolyline;
    case 15: case 25: return ShapePolygon;
    case 18: case 28: return ShapeMultiPoint;
    default: return type;
  }
}

void Shape::updateBounds() {
  if (points.empty()) {
    bounds = {};
    return;
  }
  bounds = {points[0].x, points[0].y, points[0].x, points[0].y};
  for (const MapPoint& p : points) bounds.include(p.x, p.y);
}

double shapeLength(const Shape& shape) {
  double total = 0;
  for (int part = 0; part < int(shape.partStarts.size()); ++part) {
    for (int i = shape.partStarts[part] + 1; i < shape.partEnd(part); ++i)
      total += std::hypot(shape.points[i].x - shape.points[i - 1].x, shape.points[i].y - shape.points[i - 1].y);
  }
  return total;
}

}  // namespace platform::map
