#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/map/MapTypes.h"

namespace platform::map {
class MapModel;
}

namespace desk {

namespace texts {
inline constexpr QStringView kNoMarkedObjects = u"Нет отмеченных объектов на карте...";
}  // namespace texts

// What the Users table says of an abonent, for the full labels.
struct AbonentInfo {
  QString objectInfo;
  QString other;
};
using AbonentLookup = std::function<std::optional<AbonentInfo>(const QString& phone)>;

// Label modes of ShowObjectLabels.
enum LabelMode { LabelDateTime = 0, LabelShort = 1, LabelFull = 2 };

// The labels of map objects and the answer to a click in the properties
// mode: the names of the base-map objects under the cursor by level, the
// road kinds and lengths of the most detailed level, the roads marked red
// until the next click, and the labels of the abonent points near it.
// Main thread only.
class ObjectLabels {
 public:
  static constexpr std::uint32_t kLabelColor = 8388608;
  static constexpr std::uint32_t kMarkColor = 255;
  static constexpr double kMarkWidth = 3;
  static constexpr int kMarkedRoads = 16;
  static constexpr int kLevels = 5;

  struct MarkedRoad {
    int layer = 0;  // handle
    int shape = 0;
    // The shape's own styles before marking (empty: the layer's).
    std::optional<std::uint32_t> color;
    std::optional<double> width;
  };
  struct ObjectInfo {
    bool RoadLength = false;
    std::array<MarkedRoad, kMarkedRoads> Marked{};
    std::uint8_t MarkedCount = 0;
    QString Names, NamesAndRoads;
    std::array<QString, kLevels> LevelNames, LevelNamesAndRoads;
  };
  struct ClickReport {
    QString status;  // the status bar's text
    QString hint;    // the map's hint
  };

  // `baseCount`: how many base layers lie under the abonent layers.
  ObjectLabels(platform::map::MapModel& map, std::function<int()> baseCount, AbonentLookup lookup);

  // Lets the message loop run between layers of a long pass.
  std::function<void()> yield;

  // One selection pass over the layer at `position`: the objects meeting
  // `box` within `tolerance` are named, labelled when `draw` is set, and
  // for a base layer their names are collected at `level`. Returns the
  // texts of the abonent points found (not drawn).
  QString ShowObjectLabels(int position, int level, const QString& fileName, const platform::map::MapBox& box,
                           double tolerance, bool draw, int mode, int justification);
  void ClearLayerLabels(int position);

  // The label items: every abonent point in view labelled in `mode`.
  void ShowAbonentLabels(int mode);
  // "удалить": the labels of every abonent layer.
  void ClearAbonentLabels();
  // Every capital of the base layer of code "0070" gets its name; false
  // when the map has no such layer.
  bool ShowCapitalLabels();
  // A left click at map point (x, y) in the properties mode; `viewWidth`
  // is the visible width in map units, `roadLengths` the settings' option.
  ClickReport PropertiesClick(double x, double y, double viewWidth, bool roadLengths);

  ObjectInfo object_info;

 private:
  void Yield() const {
    if (yield) yield();
  }
  void MarkRoad(int handle, int shape);

  platform::map::MapModel& map_;
  std::function<int()> baseCount_;
  AbonentLookup lookup_;
};

// "Latitude: 50.45  Longitude: 30.52" for the status bar while Shift is held.
QString MousePositionText(double latitude, double longitude);

// The length of a line shape along the WGS-84 ellipsoid, in kilometres.
double GeodesicLengthKm(const platform::map::Shape& shape);

}  // namespace desk
