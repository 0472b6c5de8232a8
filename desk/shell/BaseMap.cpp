#include "desk/shell/BaseMap.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

#include "desk/shell/LayerTypes.h"
#include "desk/shell/PaletteFile.h"
#include "platform/map/MapModel.h"

namespace desk {

namespace map = platform::map;

QStringList MapLayerFiles(const QString& mapDir) {
  QDir dir(mapDir);
  QStringList names;
  for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::Hidden))
    if (fi.suffix().compare(QLatin1String("shp"), Qt::CaseInsensitive) == 0) names << fi.fileName();
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
  });
  return names;
}

// The map's state text: "&MAP&{" ten values separated by ";" (the tenth the
// number of layers) "}&LAYER&", then one "{path|...}" per layer with the
// path percent-escaped.
std::optional<QStringList> MapStateLayerFiles(const QString& state) {
  const qsizetype mapAt = state.indexOf(QLatin1String("&MAP&{"));
  const qsizetype layerAt = state.indexOf(QLatin1String("}&LAYER&"));
  if (mapAt < 0 || layerAt < mapAt) return std::nullopt;
  const QStringList values = state.mid(mapAt + 6, layerAt - mapAt - 6).split(QLatin1Char(';'));
  if (values.size() != 10) return std::nullopt;
  bool ok = false;
  const int count = values[9].toInt(&ok);
  if (!ok || count < 0) return std::nullopt;
  QStringList files;
  qsizetype pos = layerAt + 8;
  for (int i = 0; i < count; ++i) {
    const qsizetype open = state.indexOf(QLatin1Char('{'), pos);
    const qsizetype close = open < 0 ? -1 : state.indexOf(QLatin1Char('}'), open);
    if (close < 0) return std::nullopt;
    const QString fields = state.mid(open + 1, close - open - 1);
    files << QUrl::fromPercentEncoding(fields.section(QLatin1Char('|'), 0, 0).toUtf8());
    pos = close + 1;
  }
  return files;
}

bool MapStateUsable(const QString& state, const QString& mapDir) {
  const std::optional<QStringList> files = MapStateLayerFiles(state);
  if (!files || files->isEmpty()) return false;
  const QString dir = QDir(mapDir).canonicalPath();
  if (dir.isEmpty()) return false;
  if (files->size() != MapLayerFiles(mapDir).size()) return false;
  QStringList seen;
  for (const QString& path : *files) {
    const QFileInfo fi(path);
    if (!fi.isAbsolute() || !fi.isFile()) return false;
    const QString canonical = fi.canonicalFilePath();
    if (QFileInfo(canonical).absolutePath() != dir || seen.contains(canonical)) return false;
    seen << canonical;
  }
  return true;
}

BaseMap::BaseMap(map::MapModel& map, std::function<void(const QString&)> status)
    : map_(map), status_(std::move(status)) {}

int BaseMap::LoadMapLayers(const QString& mapDir) {
  mapDir_ = mapDir;
  map_.LockWindow(true);
  const QStringList files = MapLayerFiles(mapDir);
  if (files.isEmpty()) status_(texts::kNoMapLayers.toString());
  for (const QString& name : files) {
    auto sf = std::make_shared<map::Shapefile>();
    if (sf->Open(QDir(mapDir).absoluteFilePath(name)))
      map_.AddLayer(std::move(sf), true);
    else
      status_(texts::kMapLayerUnreadable.arg(name));
  }
  count_ = map_.NumLayers();
  const QString palette = QDir(mapDir).filePath(QLatin1String(kDefaultPaletteName));
  if (QFileInfo(palette).isFile()) ApplyPaletteFile(palette);
  map_.LockWindow(false);
  return count_;
}

bool BaseMap::ApplyPaletteFile(const QString& fileName) {
  const std::optional<QStringList> lines = ReadPaletteFile(fileName);
  if (!lines) return false;
  ApplyPalette(map_, count_, *lines);
  return true;
}

void BaseMap::Open(const QString& mapDir, const QString& mapState) {
  mapDir_ = mapDir;
  // The state carries the styles: the palette is not applied over it.
  if (MapStateUsable(mapState, mapDir) && map_.SetMapState(mapState))
    count_ = map_.NumLayers();
  else
    LoadMapLayers(mapDir);
  if (count_ == 0) return;
  ShowRegionLayers(false);
  ShowCityLayers(false);
  MapWinGISExtentsChanged();
}

void BaseMap::ShowGroup(ScaleGroup group, bool show) {
  map_.LockWindow(true);
  for (int i = 0; i < std::min(count_, map_.NumLayers()); ++i) {
    const int handle = map_.LayerHandle(i);
    const map::Shapefile* sf = map_.GetObject(handle);
    if (sf && ScaleGroupOf(LayerCode(QFileInfo(sf->Filename()).fileName())) == group)
      map_.SetLayerVisible(handle, show);
  }
  map_.LockWindow(false);
}

void BaseMap::ShowCityLayers(bool show) { ShowGroup(ScaleGroup::City, show); }
void BaseMap::ShowRegionLayers(bool show) { ShowGroup(ScaleGroup::Region, show); }

void BaseMap::MapWinGISExtentsChanged() {
  const double width = map_.Extents().width();
  const bool city = width < kCityWidth;
  if (city != FCityLayersShown) {
    ShowCityLayers(city);
    FCityLayersShown = city;
  }
  const bool region = width < kRegionWidth;
  if (region != FRegionLayersShown) {
    ShowRegionLayers(region);
    FRegionLayersShown = region;
  }
}

}  // namespace desk
