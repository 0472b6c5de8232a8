#pragma once

#include <QColor>
#include <QPointF>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::map {

// A box in map units: X is the longitude, Y the latitude.
struct MapBox {
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;

  double width() const { return xMax - xMin; }
  double height() const { return yMax - yMin; }
  bool isValid() const { return xMax >= xMin && yMax >= yMin; }
  bool intersects(const MapBox& o) const {
    return xMin <= o.xMax && o.xMin <= xMax && yMin <= o.yMax && o.yMin <= yMax;
  }
  bool contains(double x, double y) const { return x >= xMin && x <= xMax && y >= yMin && y <= yMax; }
  MapBox grown(double d) const { return {xMin - d, yMin - d, xMax + d, yMax + d}; }
  void include(double x, double y);
  bool operator==(const MapBox&) const = default;
};

// The smallest box of the aspect of `size` (pixels) that holds `box`, about
// the same centre: a map is never stretched to fill a window of another shape.
MapBox fitToAspect(const MapBox& box, QSize size);

// Colours are 0x00BBGGRR: red in the low byte.
QColor colorFromBgr(std::uint32_t bgr, int alpha = 255);

// Shapefile type codes.
enum ShapeType : int {
  ShapeNull = 0,
  ShapePoint = 1,
  ShapePolyline = 3,
  ShapePolygon = 5,
  ShapeMultiPoint = 8,
};
// The plain type of a Z or M variant (11 -> 1, 23 -> 3 ...); others unchanged.
int baseShapeType(int type);

struct MapPoint {
  double x = 0, y = 0;
  QString key;
};

struct PointStyle {
  std::uint32_t color = 0x0000FF;
  double size = 5;
  int type = 1;  // 0 square, 1 circle, 2 diamond, 3..6 triangle up/down/left/right, 7 dot
  bool operator==(const PointStyle&) const = default;
};

struct Shape {
  int type = ShapeNull;
  std::vector<int> partStarts;  // index of the first point of each part
  std::vector<MapPoint> points;
  MapBox bounds;
  int record = -1;  // attribute row of a file's shape; -1 when made in memory
  // Styles of this one shape, over the layer's.
  std::optional<std::uint32_t> lineColor;
  std::optional<double> lineWidth;
  std::optional<PointStyle> pointStyle;

  void updateBounds();
  int partEnd(int part) const {
    return part + 1 < int(partStarts.size()) ? partStarts[part + 1] : int(points.size());
  }
};

// Sum of the segment lengths of all parts, in map units.
double shapeLength(const Shape& shape);

}  // namespace platform::map
