#include "desk/processing/tracks/TrackMap.h"

#include "desk/processing/tracks/TrackTexts.h"
#include "desk/shell/DeskHost.h"
#include "desk/shell/DeskSettings.h"
#include "platform/map/MapModel.h"

namespace desk {

namespace map = platform::map;

TrackMap::TrackMap(DeskHost& host) : host_(host) {}

bool TrackMap::DrawTrackPoint(const QString& phone, protocol::GpsPointMode mode, const QDateTime& localTime,
                              double latitude, double longitude, bool vehicleStopped) {
  map::MapModel& model = host_.Map();
  const int pointLayer = host_.FindAbonentLayer(phone, map::ShapePoint);
  if (pointLayer == 0) return false;
  const int trackLayer = host_.FindAbonentLayer(phone, map::ShapePolyline);
  if (trackLayer == 0) return false;
  map::Shapefile* points = model.GetObject(pointLayer);
  map::Shapefile* track = model.GetObject(trackLayer);
  if (!points || !track || !points->isEditing() || !track->isEditing()) return false;

  // The point, the vertex and the label show in one repaint.
  map::MapWindowLock lock(model);
  // The track layer holds one polyline, the whole track. A layer without it
  // is a track that starts anew: its length from 0, no speed to its first point.
  const bool newTrack = track->NumShapes() == 0 || track->shape(0)->points.empty();
  if (track->NumShapes() == 0 && track->InsertShape(map::Shape{}, 0) != 0) return false;
  if (newTrack) tracks_.Forget(phone);

  protocol::GpsPoint point;
  point.mode = mode;
  point.localTime = localTime;
  point.utcTime = localTime.toUTC();
  point.latitude = latitude;
  point.longitude = longitude;
  tracks_.MeasurePoint(phone, point);

  track->AppendPoint(0, map::MapPoint{longitude, latitude, {}});
  map::Shape shape;
  shape.type = map::ShapePoint;
  shape.points.push_back(map::MapPoint{longitude, latitude, protocol::GpsPointKey(point)});
  const int index = points->InsertShape(std::move(shape), points->NumShapes());
  if (mode == protocol::GpsPointMode::Last) model.SetShapePointStyle(pointLayer, index, host_.Styles().lastPoint);
  model.ShapesChanged(pointLayer);
  model.ShapesChanged(trackLayer);

  if (host_.LiveSetting().Set_Object_Label) {
    const QString time = localTime.toString(QStringLiteral("dd/MM/yy HH:mm:ss"));
    if (vehicleStopped)
      model.AddLabel(pointLayer, texts::kStopLabelHead.toString() + time + texts::kStopLabelTail.toString(),
                     texts::kStopLabelColor, longitude, latitude, map::JustifyRight);
    else
      model.AddLabel(pointLayer, time, texts::kTimeLabelColor, longitude, latitude, map::JustifyCentre);
  }
  return true;
}

void TrackMap::ClearAbonentPoints(const QString& phone) {
  const int layer = host_.FindAbonentLayer(phone, map::ShapePoint);
  if (layer == 0) return;
  map::Shapefile* points = host_.Map().GetObject(layer);
  if (points && points->NumShapes() > 0 && points->DeleteAllShapes()) host_.Map().ShapesChanged(layer);
}

void TrackMap::CentreMap() {
  const DeskSetting live = host_.LiveSetting();
  if (!live.Centred_Map) return;
  const double h = live.Centred_Scale * 0.0002;
  host_.ZoomToBox(coordinate_.Longitude - h, coordinate_.Latitude - h, coordinate_.Longitude + h,
                  coordinate_.Latitude + h);
}

void TrackMap::CentreOnAbonent(const QString& phone) {
  const int layer = host_.FindAbonentLayer(phone, map::ShapePoint);
  if (layer == 0) return;  // the lookup has said so
  const map::Shapefile* points = host_.Map().GetObject(layer);
  if (!points) return;
  const std::optional<map::MapPoint> newest =
      points->NumShapes() > 0 ? points->QuickPoint(points->NumShapes() - 1, 0) : std::nullopt;
  if (!newest) {
    host_.ShowStatusMessage(texts::kNoAbonentPoints.toString());
    return;
  }
  coordinate_.Longitude = newest->x;
  coordinate_.Latitude = newest->y;
  CentreMap();
}

}  // namespace desk
