#pragma once

#include "platform/map/MapTypes.h"
#include "platform/map/ShapeIndex.h"

#include <QString>
#include <QStringDecoder>
#include <QVariant>

#include <shapefil.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform::map {

struct ShpCloser {
  void operator()(SHPInfo* h) const { SHPClose(h); }
};
struct DbfCloser {
  void operator()(DBFInfo* h) const { DBFClose(h); }
};
using ShpOwner = std::unique_ptr<SHPInfo, ShpCloser>;
using DbfOwner = std::unique_ptr<DBFInfo, DbfCloser>;

// The decoder for a DBF code page as shapelib reports it: the text of a .cpg
// file ("1251", "CP866", "UTF-8" ...) or "LDID/<n>" from the language driver
// byte. Unknown or empty code pages decode as UTF-8.
QStringDecoder decoderForCodePage(const QString& codePage);

// One set of shapes: an ESRI shapefile read into memory (its attribute table
// kept open for CellValue), or a point or polyline set made at run time.
class Shapefile {
 public:
  Shapefile() = default;
  Shapefile(const Shapefile&) = delete;
  Shapefile& operator=(const Shapefile&) = delete;

  // Reads `path` (.shp with its .shx and .dbf). False when a file is missing,
  // truncated or not a shapefile; ErrorText() then names it. Shapes without
  // parts or points are left out.
  bool Open(const QString& path);
  // An empty set in memory of type point or polyline, named `name`.
  bool CreateNew(const QString& name, int shapeType);
  void Close();

  bool isOpen() const { return open_; }
  bool isInMemory() const { return open_ && !dbf_; }
  QString Filename() const { return filename_; }
  int ShapefileType() const { return type_; }
  MapBox Extents() const { return extents_; }
  QString ErrorText() const { return error_; }
  QString CodePage() const { return codePage_; }

  bool StartEditingShapes();
  bool StopEditingShapes();
  bool isEditing() const { return editing_; }

  int NumShapes() const { return int(shapes_.size()); }
  const Shape* shape(int index) const;
  // Editing (only between StartEditingShapes and StopEditingShapes).
  // InsertShape puts `shape` before `index` (clamped to the end); returns
  // the index it took, or -1.
  int InsertShape(Shape shape, int index);
  bool DeleteShape(int index);
  // Every shape at once, at the cost of one.
  bool DeleteAllShapes();
  bool AppendPoint(int shapeIndex, const MapPoint& point);
  bool SetShapeStyle(int index, std::optional<std::uint32_t> lineColor, std::optional<double> lineWidth,
                     std::optional<PointStyle> pointStyle);
  // Sets the shape's own line styles exactly; an empty one falls back to the layer's.
  bool RestoreShapeLineStyle(int index, std::optional<std::uint32_t> lineColor, std::optional<double> lineWidth);

  // Indexes of the shapes that meet `box` grown by `tolerance`, ascending.
  // A large set is searched through a spatial index of the shapes' bounds,
  // built on the first search after a change.
  std::vector<int> SelectShapes(const MapBox& box, double tolerance) const;
  std::optional<MapPoint> QuickPoint(int shapeIndex, int pointIndex) const;
  // The attribute `field` of the shape: text decoded from the DBF's code
  // page, numbers as int or double; invalid for a shape or field not there.
  QVariant CellValue(int field, int shapeIndex) const;
  int NumFields() const;
  QString FieldName(int field) const;

  // Grows with every change of the shapes or their styles.
  std::uint64_t revision() const { return revision_; }

 private:
  void recomputeExtents();
  void includeInExtents(const MapBox& box);
  bool fail(const QString& text);

  bool open_ = false;
  bool editing_ = false;
  QString filename_;
  int type_ = ShapeNull;
  MapBox extents_;
  bool hasExtents_ = false;
  std::vector<Shape> shapes_;
  DbfOwner dbf_;
  QString codePage_;
  QString error_;
  std::uint64_t revision_ = 0;
  std::uint64_t geometryRevision_ = 0;  // shapes and points only, not styles
  // Searches run in the main thread only.
  mutable ShapeIndex index_;
  mutable std::uint64_t indexRevision_ = ~std::uint64_t(0);
};

}  // namespace platform::map
