#include "desk/shell/AbonentMapLayers.h"

#include <algorithm>
#include <memory>

#include "platform/map/MapModel.h"

namespace desk {

namespace map = platform::map;

AbonentMapLayers::AbonentMapLayers(map::MapModel& map, const AbonentStyles& styles, std::function<int()> baseCount,
                                   std::function<void(const QString&)> status)
    : map_(map), styles_(styles), baseCount_(std::move(baseCount)), status_(std::move(status)) {}

int AbonentMapLayers::AddLayer(const QString& phone, int shapeType) {
  auto sf = std::make_shared<map::Shapefile>();
  if (!sf->CreateNew(phone, shapeType)) return 0;
  sf->StartEditingShapes();
  // The track shows only when the abonent window's route item asks for it.
  const int handle = map_.AddLayer(sf, shapeType == map::ShapePoint);
  if (handle <= 0) return 0;
  map_.SetLayerName(handle, phone);
  map::LayerStyle style = *map_.GetLayerStyle(handle);
  if (shapeType == map::ShapePolyline) {
    style.lineStipple = styles_.track.stipple;
    style.lineWidth = styles_.track.width;
    style.lineColor = styles_.track.color;
  } else {
    style.point = styles_.point;
  }
  map_.SetLayerStyle(handle, style);
  map_.SetLayerFont(handle, {QStringLiteral("Arial"), 8});
  return handle;
}

int AbonentMapLayers::CreateAbonentLayers(const QString& phone) {
  Own own{phone};
  own.track = AddLayer(phone, map::ShapePolyline);
  if (own.track == 0) {
    status_(texts::kTrackLayerFailed.toString() + phone);
    return 0;
  }
  own.points = AddLayer(phone, map::ShapePoint);
  own_.push_back(own);  // the track layer too, when the points fail
  if (own.points == 0) {
    status_(texts::kPointLayerFailed.toString() + phone);
    return 0;
  }
  return own.points;
}

void AbonentMapLayers::CreateAllAbonentLayers(const QStringList& phones) {
  map::MapWindowLock lock(map_);
  for (const QString& phone : phones)
    if (CreateAbonentLayers(phone) == 0) return;
}

void AbonentMapLayers::RemoveAllAbonentLayers() {
  map::MapWindowLock lock(map_);
  for (auto it = own_.rbegin(); it != own_.rend(); ++it) {
    map_.RemoveLayer(it->track);
    map_.RemoveLayer(it->points);
  }
  own_.clear();
}

int AbonentMapLayers::FindAbonentLayer(const QString& phone, int shapeType) {
  for (int i = std::max(0, baseCount_()); i < map_.NumLayers(); ++i) {
    const int handle = map_.LayerHandle(i);
    const map::Shapefile* sf = map_.GetObject(handle);
    if (map_.LayerName(handle) == phone && sf && map::baseShapeType(sf->ShapefileType()) == shapeType)
      return handle;
  }
  status_(texts::kAbonentLayerNotFound.toString());
  return 0;
}

bool AbonentMapLayers::HasAbonentLayers(const QString& phone) const {
  return std::any_of(own_.begin(), own_.end(), [&](const Own& o) { return o.phone == phone; });
}

void AbonentMapLayers::EnsureAbonentLayers(const QString& phone) {
  if (!HasAbonentLayers(phone)) CreateAbonentLayers(phone);
}

void AbonentMapLayers::MoveAbonentLayers(const QString& oldPhone, const QString& newPhone) {
  if (!HasAbonentLayers(oldPhone)) {
    EnsureAbonentLayers(newPhone);
    return;
  }
  // Another abonent's layers under the new phone would be found first.
  RemoveAbonentLayers(newPhone);
  for (Own& o : own_) {
    if (o.phone != oldPhone) continue;
    o.phone = newPhone;
    map_.SetLayerName(o.track, newPhone);
    map_.SetLayerName(o.points, newPhone);
  }
}

void AbonentMapLayers::RemoveAbonentLayers(const QString& phone) {
  map::MapWindowLock lock(map_);
  own_.erase(std::remove_if(own_.begin(), own_.end(),
                            [&](const Own& o) {
                              if (o.phone != phone) return false;
                              map_.RemoveLayer(o.track);
                              map_.RemoveLayer(o.points);
                              return true;
                            }),
             own_.end());
}

}  // namespace desk
