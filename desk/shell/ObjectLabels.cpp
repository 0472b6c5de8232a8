#include "desk/shell/ObjectLabels.h"

#include <QFileInfo>

#include <algorithm>
#include <vector>

#include "desk/processing/protocol/Geodesic.h"
#include "desk/shell/LayerTypes.h"
#include "platform/map/MapModel.h"

namespace desk {

namespace map = platform::map;

namespace {

// Road kinds by layer code, after the name of a measured road.
QString RoadKind(const QString& code) {
  if (code == u"0090" || code == u"0950") return QStringLiteral(" магистраль");
  if (code == u"0900") return QStringLiteral(" дорога");
  if (code == u"0920") return QStringLiteral(" ж/д");
  return {};
}

// The level of a base layer: the digit 0 to 4 its file name begins with.
std::optional<int> LayerLevel(const QString& fileName) {
  if (fileName.isEmpty()) return std::nullopt;
  const QChar c = fileName.front();
  if (c < u'0' || c > u'4') return std::nullopt;
  return c.unicode() - u'0';
}

void AppendJoined(QString& to, const QString& piece) {
  if (piece.isEmpty()) return;
  if (!to.isEmpty()) to += QStringLiteral(", ");
  to += piece;
}

}  // namespace

QString MousePositionText(double latitude, double longitude) {
  return QStringLiteral("Latitude: ") + QString::number(latitude, 'g', 15) + QStringLiteral("  Longitude: ") +
         QString::number(longitude, 'g', 15);
}

double GeodesicLengthKm(const map::Shape& shape) {
  double km = 0;
  for (int part = 0; part < int(shape.partStarts.size()); ++part)
    for (int i = shape.partStarts[part] + 1; i < shape.partEnd(part); ++i)
      km += protocol::GeodesicKm(shape.points[i - 1].y, shape.points[i - 1].x, shape.points[i].y, shape.points[i].x);
  return km;
}

ObjectLabels::ObjectLabels(map::MapModel& map, std::function<int()> baseCount, AbonentLookup lookup)
    : map_(map), baseCount_(std::move(baseCount)), lookup_(std::move(lookup)) {}

void ObjectLabels::MarkRoad(int handle, int shape) {
  ObjectInfo& oi = object_info;
  for (int i = 0; i < oi.MarkedCount; ++i)
    if (oi.Marked[std::size_t(i)].layer == handle && oi.Marked[std::size_t(i)].shape == shape) return;
  // A click over more roads than the table holds still reports them all;
  // only the first ones are marked.
  if (oi.MarkedCount >= kMarkedRoads) return;
  const map::Shapefile* sf = map_.GetObject(handle);
  const map::Shape* s = sf ? sf->shape(shape) : nullptr;
  if (!s) return;
  oi.Marked[oi.MarkedCount] = {handle, shape, s->lineColor,
                               s->lineWidth ? std::optional<double>(double(int(*s->lineWidth))) : std::nullopt};
  map_.SetShapeLineColor(handle, shape, kMarkColor);
  map_.SetShapeLineWidth(handle, shape, kMarkWidth);
  ++oi.MarkedCount;
}

QString ObjectLabels::ShowObjectLabels(int position, int level, const QString& fileName, const map::MapBox& box,
                                       double tolerance, bool draw, int mode, int justification) {
  ObjectInfo& oi = object_info;
  const int handle = map_.LayerHandle(position);
  const map::Shapefile* sf = map_.GetObject(handle);
  QString x;
  if (!sf) return x;
  const QString layerName = map_.LayerName(handle);
  const bool abonentLayer = position >= baseCount_();
  const std::vector<int> found = sf->SelectShapes(box, tolerance);
  std::optional<std::optional<AbonentInfo>> info;  // looked up once, on the first full label
  QString previous;
  for (std::size_t k = 0; k < found.size(); ++k) {
    const int e = found[k];
    if (k > 0 && e == found[k - 1]) continue;
    const std::optional<map::MapPoint> q = sf->QuickPoint(e, 0);
    if (!q) continue;
    if (abonentLayer) {
      if (!x.isEmpty()) x += u'\n';
      const QString key = q->key;
      if (!key.isEmpty()) {
        switch (mode) {
          case LabelDateTime: x += key.mid(2, 17); break;
          case LabelShort: x += key.mid(2); break;
          default: {
            x += key.mid(2) + QStringLiteral("  ") + layerName + QStringLiteral("  ");
            if (!info) info = lookup_ ? lookup_(layerName) : std::nullopt;
            if (*info) {
              x += (*info)->objectInfo;
              if (!(*info)->other.isEmpty()) x += u' ' + (*info)->other;
            }
            break;
          }
        }
      }
      if (draw) {
        map_.AddLabel(handle, x, kLabelColor, q->x, q->y, justification);
        x.clear();
      }
      continue;
    }
    const QString v = sf->CellValue(1, e).toString();
    if (v.isEmpty() || v == u"0") continue;
    if (v != previous) {
      if (!oi.Names.isEmpty()) {
        oi.Names += QStringLiteral(", ");
        oi.NamesAndRoads += QStringLiteral(", ");
      }
      oi.Names += v;
      oi.NamesAndRoads += v;
      previous = v;
    }
    if (draw) map_.AddLabel(handle, v, kLabelColor, q->x, q->y, justification);
    if (oi.RoadLength) {
      const double km = GeodesicLengthKm(*sf->shape(e));
      if (km != 0) {
        oi.NamesAndRoads += RoadKind(LayerCode(fileName));
        oi.NamesAndRoads += QStringLiteral(" (") + QString::number(km, 'f', 3) + QStringLiteral("км)");
        MarkRoad(handle, e);
      }
    }
  }
  if (level >= 0 && level < kLevels) {
    AppendJoined(oi.LevelNames[std::size_t(level)], oi.Names);
    AppendJoined(oi.LevelNamesAndRoads[std::size_t(level)], oi.NamesAndRoads);
  }
  oi.Names.clear();
  oi.NamesAndRoads.clear();
  return x;
}

void ObjectLabels::ClearLayerLabels(int position) { map_.ClearLabels(map_.LayerHandle(position)); }

void ObjectLabels::ClearAbonentLabels() {
  map::MapWindowLock lock(map_);
  for (int i = std::max(0, baseCount_()); i < map_.NumLayers(); ++i) {
    ClearLayerLabels(i);
    Yield();
  }
}

void ObjectLabels::ShowAbonentLabels(int mode) {
  ClearAbonentLabels();
  map::MapWindowLock lock(map_);
  const map::MapBox view = map_.Extents();
  for (int i = std::max(0, baseCount_()); i < map_.NumLayers(); ++i) {
    ShowObjectLabels(i, 0, QString(), view, 0, true, mode, map::JustifyCentre);
    Yield();
  }
}

bool ObjectLabels::ShowCapitalLabels() {
  for (int i = 0; i < std::min(baseCount_(), map_.NumLayers()); ++i) {
    const map::Shapefile* sf = map_.GetObject(map_.LayerHandle(i));
    if (!sf || LayerCode(QFileInfo(sf->Filename()).fileName()) != u"0070") continue;
    map::MapWindowLock lock(map_);
    ShowObjectLabels(i, 1, QString(), sf->Extents(), 0, true, LabelShort, map::JustifyLeft);
    return true;
  }
  return false;
}

ObjectLabels::ClickReport ObjectLabels::PropertiesClick(double x, double y, double viewWidth, bool roadLengths) {
  ObjectInfo& oi = object_info;
  ClickReport report;
  map::MapWindowLock lock(map_);
  const map::MapBox box{x, y, x, y};
  // The marks of the previous click go, newest first, so a road marked
  // twice gets back what it had before the first mark.
  for (int i = oi.MarkedCount - 1; i >= 0; --i) {
    const MarkedRoad& m = oi.Marked[std::size_t(i)];
    map_.RestoreShapeLineStyle(m.layer, m.shape, m.color, m.width);
    map_.ClearLabels(m.layer);
  }
  oi.MarkedCount = 0;
  for (int level = 1; level < kLevels; ++level) {
    oi.LevelNames[std::size_t(level)].clear();
    oi.LevelNamesAndRoads[std::size_t(level)].clear();
  }

  const int base = std::min(baseCount_(), map_.NumLayers());
  for (int i = 0; i < base; ++i) {
    const map::Shapefile* sf = map_.GetObject(map_.LayerHandle(i));
    if (!sf) continue;
    const QString fileName = QFileInfo(sf->Filename()).fileName();
    // A layer without a level is not part of the report.
    const std::optional<int> level = LayerLevel(fileName);
    if (!level) continue;
    oi.RoadLength = roadLengths && map::baseShapeType(sf->ShapefileType()) == map::ShapePolyline;
    ShowObjectLabels(i, *level, fileName, box, viewWidth * 0.01, false, LabelShort, map::JustifyLeft);
    oi.RoadLength = false;
    Yield();
  }

  // Every level gives its names; only the most detailed level that found
  // anything adds road kinds and lengths.
  for (int level = 1; level < kLevels; ++level) {
    bool higher = false;
    for (int h = level + 1; h < kLevels; ++h) higher = higher || !oi.LevelNamesAndRoads[std::size_t(h)].isEmpty();
    AppendJoined(report.status,
                 higher ? oi.LevelNames[std::size_t(level)] : oi.LevelNamesAndRoads[std::size_t(level)]);
  }
  if (report.status.isEmpty()) report.status = texts::kNoMarkedObjects.toString();

  for (int i = base; i < map_.NumLayers(); ++i) {
    const map::Shapefile* sf = map_.GetObject(map_.LayerHandle(i));
    if (!sf || map::baseShapeType(sf->ShapefileType()) != map::ShapePoint) continue;
    const QString r = ShowObjectLabels(i, 0, QString(), box, viewWidth * 0.02, false, LabelFull, map::JustifyCentre);
    if (report.hint.isEmpty())
      report.hint = r;
    else if (!r.isEmpty())
      report.hint += u'\n' + r;
    Yield();
  }
  return report;
}

}  // namespace desk
