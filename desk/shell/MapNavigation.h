#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace platform::map {
class MapModel;
}

namespace desk {

class DeskTimer;
class TimeBase;

namespace texts {
inline constexpr QStringView kZoneUndefined = u"Зона контроля не определена !!!";
inline constexpr QStringView kZoneDefined = u"Зона контроля определена";
}  // namespace texts

// The map's navigation on the main window: the cursor modes, zooming to the
// whole map and back, the wheel, the properties mode while Ctrl is held, and
// the control zone (set by a dragged box, shown for 5 s). Main thread only.
class MapNavigation {
 public:
  static constexpr int kZoneShownMs = 5000;
  static constexpr std::uint32_t kZoneColor = 255;
  static constexpr double kZoneLineWidth = 2;
  static constexpr double kZoneMargin = 0.05;

  // `firstBaseLayer` gives the handle of the first base layer (0: none).
  MapNavigation(platform::map::MapModel& map, TimeBase& timeBase, std::function<void(const QString&)> status,
                std::function<int()> firstBaseLayer);
  ~MapNavigation();

  // Sets the map's cursor mode and cursor; the window puts its own here so
  // that the mouse pointer follows.
  std::function<void(int mode, int cursor)> setCursor;

  void GuideMapBtnClick();   // properties
  void MoveMapBtnClick();    // pan
  void ZoomInMapBtnClick();
  void ZoomOutMapBtnClick();
  void AllMapBtnClick();
  void BackZoomBtnClick();
  void FormMouseWheelUp();    // zooms out
  void FormMouseWheelDown();  // zooms in
  void CtrlDown();
  void CtrlUp();

  void SetBoundsZoneBtnClick();
  // The box finished in pixels; false (ignored) unless the map is in the
  // selection mode.
  bool MapWinGISSelectBoxFinal(int left, int right, int bottom, int top);
  void ViewBoundsZoneBtnClick();
  void ZoomToBox(double xMin, double yMin, double xMax, double yMax);

  // The control zone, also written by the unit answers and the local link.
  void SetZone(double latitude1, double longitude1, double latitude2, double longitude2);
  bool ZoneDefined() const { return FZoneLatitude1 != FZoneLatitude2 && FZoneLongitude1 != FZoneLongitude2; }
  double ZoneLatitude1() const { return FZoneLatitude1; }
  double ZoneLongitude1() const { return FZoneLongitude1; }
  double ZoneLatitude2() const { return FZoneLatitude2; }
  double ZoneLongitude2() const { return FZoneLongitude2; }
  // The drawing of the zone while it is shown, else -1.
  int ZoneDrawing() const { return zoneDrawing_; }

  double FZoneLatitude1 = 0, FZoneLongitude1 = 0, FZoneLatitude2 = 0, FZoneLongitude2 = 0;
  std::uint8_t FSavedCursorMode = 0;
  bool FCtrlPropertiesMode = false;

 private:
  void SetMode(int mode);
  void ApplyCursor(int mode, int cursor);
  void RestoreSavedMode();

  platform::map::MapModel& map_;
  std::function<void(const QString&)> status_;
  std::function<int()> firstBaseLayer_;
  std::unique_ptr<DeskTimer> zoneTimer_;
  int zoneDrawing_ = -1;
};

}  // namespace desk
