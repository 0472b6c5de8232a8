#include "desk/shell/MapNavigation.h"

#include "desk/shell/TimeBase.h"
#include "platform/map/MapModel.h"

namespace desk {

namespace map = platform::map;

namespace {
// The map's cursor modes.
constexpr int kZoomIn = 0, kZoomOut = 1, kPan = 2, kSelection = 3, kProperties = 4;
// MapCursor: the map's default pointer, or that of the properties view.
constexpr int kDefaultCursor = 0, kPropertiesCursor = 4;
}  // namespace

MapNavigation::MapNavigation(map::MapModel& map, TimeBase& timeBase, std::function<void(const QString&)> status,
                             std::function<int()> firstBaseLayer)
    : map_(map), status_(std::move(status)), firstBaseLayer_(std::move(firstBaseLayer)) {
  zoneTimer_ = timeBase.MakeTimer(kZoneShownMs, true);
  // Only the zone's own drawing goes: other temporary drawings stay.
  zoneTimer_->onTimeout = [this] {
    zoneTimer_->Stop();
    if (zoneDrawing_ >= 0) map_.ClearDrawing(zoneDrawing_);
    zoneDrawing_ = -1;
  };
}

MapNavigation::~MapNavigation() = default;

void MapNavigation::ApplyCursor(int mode, int cursor) {
  if (setCursor) {
    setCursor(mode, cursor);
    return;
  }
  map_.SetCursorMode(mode);
  map_.SetMapCursor(cursor);
}

void MapNavigation::SetMode(int mode) {
  // A mode chosen while Ctrl holds the properties mode (Ctrl+F1 .. F4) is
  // the one the release of Ctrl returns to.
  if (FCtrlPropertiesMode) FSavedCursorMode = std::uint8_t(mode);
  ApplyCursor(mode, mode == kProperties ? kPropertiesCursor : kDefaultCursor);
}

void MapNavigation::GuideMapBtnClick() { SetMode(kProperties); }
void MapNavigation::MoveMapBtnClick() { SetMode(kPan); }
void MapNavigation::ZoomInMapBtnClick() { SetMode(kZoomIn); }
void MapNavigation::ZoomOutMapBtnClick() { SetMode(kZoomOut); }

void MapNavigation::AllMapBtnClick() {
  if (const int first = firstBaseLayer_ ? firstBaseLayer_() : 0; first > 0) map_.ZoomToLayer(first);
}

void MapNavigation::BackZoomBtnClick() { map_.ZoomToPrev(); }

void MapNavigation::FormMouseWheelUp() { map_.ZoomOut(map_.ZoomPercent()); }
void MapNavigation::FormMouseWheelDown() { map_.ZoomIn(map_.ZoomPercent()); }

void MapNavigation::CtrlDown() {
  // Auto-repeat sends more presses: the mode to return to is stored once.
  if (FCtrlPropertiesMode) return;
  FCtrlPropertiesMode = true;
  FSavedCursorMode = std::uint8_t(map_.CursorMode());
  ApplyCursor(kProperties, kPropertiesCursor);
}

void MapNavigation::RestoreSavedMode() {
  ApplyCursor(FSavedCursorMode, FSavedCursorMode == kProperties ? kPropertiesCursor : kDefaultCursor);
}

void MapNavigation::CtrlUp() {
  FCtrlPropertiesMode = false;
  RestoreSavedMode();
}

void MapNavigation::SetBoundsZoneBtnClick() {
  FSavedCursorMode = std::uint8_t(map_.CursorMode());
  ApplyCursor(kSelection, map_.MapCursor());
}

bool MapNavigation::MapWinGISSelectBoxFinal(int left, int right, int bottom, int top) {
  if (map_.CursorMode() != kSelection) return false;
  RestoreSavedMode();
  const QPointF first = map_.PixelToProj(left, bottom);
  const QPointF second = map_.PixelToProj(right, top);
  FZoneLongitude1 = first.x();
  FZoneLatitude1 = first.y();
  FZoneLongitude2 = second.x();
  FZoneLatitude2 = second.y();
  ViewBoundsZoneBtnClick();
  return true;
}

void MapNavigation::SetZone(double latitude1, double longitude1, double latitude2, double longitude2) {
  FZoneLatitude1 = latitude1;
  FZoneLongitude1 = longitude1;
  FZoneLatitude2 = latitude2;
  FZoneLongitude2 = longitude2;
}

void MapNavigation::ViewBoundsZoneBtnClick() {
  if (!ZoneDefined()) {
    status_(texts::kZoneUndefined.toString());
    return;
  }
  const double lat1 = FZoneLatitude1, lon1 = FZoneLongitude1, lat2 = FZoneLatitude2, lon2 = FZoneLongitude2;
  map::MapWindowLock lock(map_);
  // One drawing of the zone at a time.
  if (zoneDrawing_ >= 0) map_.ClearDrawing(zoneDrawing_);
  zoneDrawing_ = map_.NewDrawing(map::DrawingSpace::Map);
  map_.DrawLine(lon1, lat1, lon1, lat2, kZoneLineWidth, kZoneColor);
  map_.DrawLine(lon1, lat2, lon2, lat2, kZoneLineWidth, kZoneColor);
  map_.DrawLine(lon2, lat2, lon2, lat1, kZoneLineWidth, kZoneColor);
  map_.DrawLine(lon2, lat1, lon1, lat1, kZoneLineWidth, kZoneColor);
  const double dy = (lat2 - lat1) * kZoneMargin, dx = (lon2 - lon1) * kZoneMargin;
  ZoomToBox(lon1 - dx, lat1 - dy, lon2 + dx, lat2 + dy);
  zoneTimer_->Start();
  status_(texts::kZoneDefined.toString());
}

void MapNavigation::ZoomToBox(double xMin, double yMin, double xMax, double yMax) {
  map_.SetExtents({xMin, yMin, xMax, yMax});
}

}  // namespace desk
