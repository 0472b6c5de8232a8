#pragma once

// A map as the desk holds it for the tracks: a base layer first, then the
// two layers of every abonent, made in memory and named after its phone (the
// track's polylines hidden, the points shown), open for editing.

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <memory>
#include <vector>

#include "desk/shell/DeskHost.h"
#include "platform/map/MapModel.h"

namespace desk::testing {

inline int AddMemoryLayer(platform::map::MapModel& map, const QString& name, int shapeType, bool visible) {
  auto sf = std::make_shared<platform::map::Shapefile>();
  sf->CreateNew(name, shapeType);
  sf->StartEditingShapes();
  const int handle = map.AddLayer(sf, visible);
  map.SetLayerName(handle, name);
  return handle;
}

// The track's handle and the points' handle.
struct AbonentLayers {
  int track = 0;
  int points = 0;
};

inline AbonentLayers AddAbonentLayers(platform::map::MapModel& map, const QString& phone,
                                      const AbonentStyles& styles = {}) {
  // Handle 0 means "no layer" to the desk: a base layer holds it.
  if (map.NumLayers() == 0) AddMemoryLayer(map, QStringLiteral("base"), platform::map::ShapePolyline, true);
  AbonentLayers made;
  made.track = AddMemoryLayer(map, phone, platform::map::ShapePolyline, false);
  platform::map::LayerStyle track;
  track.lineStipple = styles.track.stipple;
  track.lineWidth = styles.track.width;
  track.lineColor = styles.track.color;
  map.SetLayerStyle(made.track, track);
  made.points = AddMemoryLayer(map, phone, platform::map::ShapePoint, true);
  platform::map::LayerStyle points;
  points.point = styles.point;
  map.SetLayerStyle(made.points, points);
  return made;
}

// A position north and east as ten-thousandths of a minute of arc, the
// units' last digit: 55 deg 45.1299 min is 55 * 600000 + 45 * 10000 + 1299.
struct MinuteUnits {
  int lat = 0, lon = 0;
};

// The block a unit sends for points[from, from + count), the first at
// `utcStart`, `interval` seconds apart: every point after the first carries
// only the trailing digits that changed.
inline QString GpsBlockText(const QDateTime& utcStart, int interval, const std::vector<MinuteUnits>& points,
                            std::size_t from, std::size_t count) {
  const auto digits = [](int units, int degreeDigits) {
    const int rest = units % 600000;
    return QStringLiteral("%1%2%3")
        .arg(units / 600000, degreeDigits, 10, QChar(u'0'))
        .arg(rest / 10000, 2, 10, QChar(u'0'))
        .arg(rest % 10000, 4, 10, QChar(u'0'));
  };
  const auto delta = [](const QString& before, const QString& now) {
    qsizetype same = 0;
    while (!before.isEmpty() && same < now.size() && before[same] == now[same]) ++same;
    return now.sliced(same);
  };
  QString text = utcStart.toUTC().toString(QStringLiteral("ddMMyyHHmmss")) +
                 QStringLiteral("%1").arg(interval, 3, 10, QChar(u'0'));
  QString lat, lon;
  for (std::size_t i = from; i < from + count; ++i) {
    const QString la = digits(points[i].lat, 2), lo = digits(points[i].lon, 3);
    text += delta(lat, la) + u'N' + delta(lon, lo) + u'E';
    lat = la;
    lon = lo;
  }
  return text;
}

}  // namespace desk::testing
