#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "desk/shell/LayerTypes.h"

namespace platform::map {
class MapModel;
}

namespace desk {

namespace texts {
inline constexpr QStringView kNoMapLayers = u"В директории отсутствуют слои карты !!!";
inline constexpr QStringView kMapLayerUnreadable = u"Ошибка чтения слоя карты %1 !!!";
}  // namespace texts

// The palette file a map directory's layers are styled from at start.
inline constexpr char kDefaultPaletteName[] = "layers_attribute.pl";

// The layer files of a map directory: every regular file whose name ends in
// ".shp" in any letter case, by name without regard to case (then with
// regard to it, so the order never depends on the directory's listing).
QStringList MapLayerFiles(const QString& mapDir);

// The files a saved map state names, in its order; none when the text is
// not a state of the map (markers, value group, layer count).
std::optional<QStringList> MapStateLayerFiles(const QString& state);

// A saved state is used only when it names at least one layer, exactly as
// many as the directory holds, each an existing file of the directory
// itself: a state of another map or of a map since changed loads afresh.
bool MapStateUsable(const QString& state, const QString& mapDir);

// The base map of the desk's main window: the layers of the map directory,
// their palette, the saved state and the scale groups. Main thread only.
class BaseMap {
 public:
  static constexpr double kCityWidth = 0.5;    // degrees of longitude
  static constexpr double kRegionWidth = 3.0;

  BaseMap(platform::map::MapModel& map, std::function<void(const QString&)> status);

  // Adds every layer file of the directory as a base layer, then applies the
  // directory's default palette file when there is one. Returns the count.
  int LoadMapLayers(const QString& mapDir);
  // Styles the base layers from a palette file; false when it cannot be read.
  bool ApplyPaletteFile(const QString& fileName);
  // Opening at start: the saved state when usable, else the directory's
  // layers; then, with any base layer, both scale groups hidden and the
  // rule applied to the present view.
  void Open(const QString& mapDir, const QString& mapState);

  void ShowCityLayers(bool show);
  void ShowRegionLayers(bool show);
  // On every change of the visible extents: a group is switched only when
  // the width crosses its threshold, so an operator's own visibility setting
  // lasts until the next crossing.
  void MapWinGISExtentsChanged();

  int Count() const { return count_; }
  QString MapDir() const { return mapDir_; }
  platform::map::MapModel& Map() { return map_; }
  bool CityLayersShown() const { return FCityLayersShown; }
  bool RegionLayersShown() const { return FRegionLayersShown; }

 private:
  void ShowGroup(ScaleGroup group, bool show);

  platform::map::MapModel& map_;
  std::function<void(const QString&)> status_;
  QString mapDir_;
  int count_ = 0;
  bool FCityLayersShown = false;
  bool FRegionLayersShown = false;
};

}  // namespace desk
