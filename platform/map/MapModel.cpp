#include "platform/map/MapModel.h"

#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace platform::map {

namespace {

constexpr std::size_t kHistoryDepth = 100;

// Field values of the state text may hold any character but its separators.
QString escapeField(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (QChar c : s) {
    if (c == QLatin1Char('%') || c == QLatin1Char('|') || c == QLatin1Char('{') || c == QLatin1Char('}') ||
        c == QLatin1Char(';') || c.unicode() < 0x20)
      out += QLatin1Char('%') + QStringLiteral("%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
    else
      out += c;
  }
  return out;
}
QString unescapeField(const QString& s) { return QUrl::fromPercentEncoding(s.toUtf8()); }

QString num(double v) { return QString::number(v, 'g', 17); }

}  // namespace

MapLayer* MapModel::findLayer(int handle) {
  auto it = std::find_if(layers_.begin(), layers_.end(), [&](const MapLayer& l) { return l.handle == handle; });
  return it == layers_.end() ? nullptr : &*it;
}
const MapLayer* MapModel::findLayer(int handle) const { return const_cast<MapModel*>(this)->findLayer(handle); }
const MapLayer* MapModel::layer(int handle) const { return findLayer(handle); }

void MapModel::changed(bool base) {
  ++(base ? baseRevision_ : overlayRevision_);
  if (lockCount_ > 0) {
    pendingRepaint_ = true;
    return;
  }
  if (onRepaintNeeded) onRepaintNeeded();
}

int MapModel::AddLayer(std::shared_ptr<Shapefile> shapefile, bool visible) {
  if (!shapefile || !shapefile->isOpen()) return -1;
  MapLayer l;
  l.handle = nextLayerHandle_++;
  l.name = shapefile->Filename();
  l.visible = visible;
  const bool base = !shapefile->isInMemory();
  // A fresh map shows its first layer whole, as the control does; a view
  // already set (a restored state, the operator's) stays.
  const MapBox box = shapefile->Extents();
  const bool firstView = !extentsSet_ && base && shapefile->NumShapes() > 0 && box.width() > 0 && box.height() > 0;
  l.shapefile = std::move(shapefile);
  layers_.push_back(std::move(l));
  changed(base);
  const int handle = layers_.back().handle;
  if (firstView) applyExtents(box, false);
  return handle;
}

bool MapModel::RemoveLayer(int handle) {
  auto it = std::find_if(layers_.begin(), layers_.end(), [&](const MapLayer& l) { return l.handle == handle; });
  if (it == layers_.end()) return false;
  const bool base = !it->shapefile->isInMemory();
  layers_.erase(it);
  changed(base);
  return true;
}

void MapModel::RemoveAllLayers() {
  layers_.clear();
  changed(true);
}

int MapModel::LayerHandle(int position) const {
  return position >= 0 && position < NumLayers() ? layers_[std::size_t(position)].handle : -1;
}

int MapModel::LayerPosition(int handle) const {
  for (int i = 0; i < NumLayers(); ++i)
    if (layers_[std::size_t(i)].handle == handle) return i;
  return -1;
}

Shapefile* MapModel::GetObject(int handle) const {
  const MapLayer* l = findLayer(handle);
  return l ? l->shapefile.get() : nullptr;
}

QString MapModel::LayerName(int handle) const {
  const MapLayer* l = findLayer(handle);
  return l ? l->name : QString();
}
bool MapModel::SetLayerName(int handle, const QString& name) {
  MapLayer* l = findLayer(handle);
  if (!l) return false;
  l->name = name;
  return true;
}

bool MapModel::LayerVisible(int handle) const {
  const MapLayer* l = findLayer(handle);
  return l && l->visible;
}

#define MAP_LAYER_SETTER(member, value, labelsOnly)                   \
  MapLayer* l = findLayer(handle);                                    \
  if (!l) return false;                                               \
  if (!(l->member == (value))) {                                      \
    l->member = (value);                                              \
    changed(!(labelsOnly) && !l->shapefile->isInMemory());            \
  }                                                                   \
  return true;

bool MapModel::SetLayerVisible(int handle, bool visible) { MAP_LAYER_SETTER(visible, visible, false) }

bool MapModel::LayerLabelsVisible(int handle) const {
  const MapLayer* l = findLayer(handle);
  return l && l->labelsVisible;
}
bool MapModel::SetLayerLabelsVisible(int handle, bool visible) { MAP_LAYER_SETTER(labelsVisible, visible, true) }

LayerFont MapModel::GetLayerFont(int handle) const {
  const MapLayer* l = findLayer(handle);
  return l ? l->font : LayerFont{};
}
bool MapModel::SetLayerFont(int handle, const LayerFont& font) { MAP_LAYER_SETTER(font, font, true) }

std::optional<LayerStyle> MapModel::GetLayerStyle(int handle) const {
  const MapLayer* l = findLayer(handle);
  if (!l) return std::nullopt;
  return l->style;
}
bool MapModel::SetLayerStyle(int handle, const LayerStyle& style) { MAP_LAYER_SETTER(style, style, false) }

#undef MAP_LAYER_SETTER

bool MapModel::SetShapeLineColor(int handle, int shape, std::uint32_t color) {
  Shapefile* sf = GetObject(handle);
  if (!sf || !sf->SetShapeStyle(shape, color, std::nullopt, std::nullopt)) return false;
  changed(!sf->isInMemory());
  return true;
}
bool MapModel::SetShapeLineWidth(int handle, int shape, double width) {
  Shapefile* sf = GetObject(handle);
  if (!sf || !sf->SetShapeStyle(shape, std::nullopt, width, std::nullopt)) return false;
  changed(!sf->isInMemory());
  return true;
}
bool MapModel::SetShapePointStyle(int handle, int shape, const PointStyle& style) {
  Shapefile* sf = GetObject(handle);
  if (!sf || !sf->SetShapeStyle(shape, std::nullopt, std::nullopt, style)) return false;
  changed(!sf->isInMemory());
  return true;
}

bool MapModel::ShapesChanged(int handle) {
  const MapLayer* l = findLayer(handle);
  if (!l) return false;
  changed(!l->shapefile->isInMemory());
  return true;
}

bool MapModel::RestoreShapeLineStyle(int handle, int shape, std::optional<std::uint32_t> color,
                                     std::optional<double> width) {
  Shapefile* sf = GetObject(handle);
  if (!sf || !sf->RestoreShapeLineStyle(shape, color, width)) return false;
  changed(!sf->isInMemory());
  return true;
}

bool MapModel::AddLabel(int handle, const QString& text, std::uint32_t color, double x, double y, int justification) {
  MapLayer* l = findLayer(handle);
  if (!l) return false;
  l->labels.push_back({text, color, x, y, justification});
  changed(false);
  return true;
}

bool MapModel::ClearLabels(int handle) {
  MapLayer* l = findLayer(handle);
  if (!l) return false;
  l->labels.clear();
  changed(false);
  return true;
}

int MapModel::NewDrawing(DrawingSpace space) {
  MapDrawing d;
  d.handle = nextDrawingHandle_++;
  d.space = space;
  drawings_.push_back(std::move(d));
  return drawings_.back().handle;
}

bool MapModel::DrawLine(double x1, double y1, double x2, double y2, double width, std::uint32_t color) {
  if (drawings_.empty()) return false;
  drawings_.back().lines.push_back({x1, y1, x2, y2, width, color});
  changed(false);
  return true;
}

bool MapModel::DrawCircle(double x, double y, double radius, std::uint32_t color, bool filled) {
  if (drawings_.empty()) return false;
  drawings_.back().circles.push_back({x, y, radius, color, filled});
  changed(false);
  return true;
}

bool MapModel::ClearDrawing(int handle) {
  auto it = std::find_if(drawings_.begin(), drawings_.end(), [&](const MapDrawing& d) { return d.handle == handle; });
  if (it == drawings_.end()) return false;
  drawings_.erase(it);
  changed(false);
  return true;
}

void MapModel::ClearDrawings() {
  if (drawings_.empty()) return;
  drawings_.clear();
  changed(false);
}

void MapModel::SetViewSize(QSize size) {
  if (size == viewSize_) return;
  viewSize_ = size;
  if (extentsSet_) applyExtents(extents_, false);
}

void MapModel::applyExtents(const MapBox& box, bool keepHistory, bool fit) {
  const MapBox fitted = fit ? fitToAspect(box, viewSize_) : box;
  if (extentsSet_ && fitted == extents_) return;
  if (keepHistory && extentsSet_) {
    history_.push_back(extents_);
    if (history_.size() > kHistoryDepth) history_.pop_front();
  }
  extents_ = fitted;
  extentsSet_ = true;
  ++baseRevision_;
  changed(false);
  if (onExtentsChanged) onExtentsChanged();
}

void MapModel::SetExtents(const MapBox& box) {
  if (!box.isValid()) return;
  applyExtents(box, true);
}

bool MapModel::ZoomToLayer(int handle) {
  const Shapefile* sf = GetObject(handle);
  if (!sf || sf->NumShapes() == 0) return false;
  SetExtents(sf->Extents());
  return true;
}

bool MapModel::ZoomToPrev() {
  if (history_.empty()) return false;
  const MapBox prev = history_.back();
  history_.pop_back();
  applyExtents(prev, false);
  return true;
}

void MapModel::ZoomIn(double factor) {
  const double k = std::clamp(1.0 - factor, 0.01, 1.0);
  const double cx = (extents_.xMin + extents_.xMax) / 2, cy = (extents_.yMin + extents_.yMax) / 2;
  const double hw = extents_.width() * k / 2, hh = extents_.height() * k / 2;
  SetExtents({cx - hw, cy - hh, cx + hw, cy + hh});
}

void MapModel::ZoomOut(double factor) {
  const double k = 1.0 + std::max(0.0, factor);
  const double cx = (extents_.xMin + extents_.xMax) / 2, cy = (extents_.yMin + extents_.yMax) / 2;
  const double hw = extents_.width() * k / 2, hh = extents_.height() * k / 2;
  SetExtents({cx - hw, cy - hh, cx + hw, cy + hh});
}

void MapModel::PanPixels(double dx, double dy) {
  if (viewSize_.isEmpty()) return;
  const double ux = extents_.width() / viewSize_.width(), uy = extents_.height() / viewSize_.height();
  // Dragging the picture right shows what lies to the west.
  SetExtents({extents_.xMin - dx * ux, extents_.yMin + dy * uy, extents_.xMax - dx * ux, extents_.yMax + dy * uy});
}

QPointF MapModel::PixelToProj(double px, double py) const {
  if (viewSize_.isEmpty()) return {extents_.xMin, extents_.yMax};
  return {extents_.xMin + px * extents_.width() / viewSize_.width(),
          extents_.yMax - py * extents_.height() / viewSize_.height()};
}

QPointF MapModel::ProjToPixel(double x, double y) const {
  if (viewSize_.isEmpty() || extents_.width() <= 0 || extents_.height() <= 0) return {};
  return {(x - extents_.xMin) * viewSize_.width() / extents_.width(),
          (extents_.yMax - y) * viewSize_.height() / extents_.height()};
}

void MapModel::LockWindow(bool lock) {
  if (lock) {
    ++lockCount_;
    return;
  }
  if (lockCount_ == 0) return;
  if (--lockCount_ == 0 && pendingRepaint_) {
    pendingRepaint_ = false;
    if (onRepaintNeeded) onRepaintNeeded();
  }
}

std::uint64_t MapModel::baseRevision() const {
  std::uint64_t r = baseRevision_;
  for (const MapLayer& l : layers_)
    if (!l.shapefile->isInMemory()) r += l.shapefile->revision();
  return r;
}

std::uint64_t MapModel::overlayRevision() const {
  std::uint64_t r = overlayRevision_;
  for (const MapLayer& l : layers_)
    if (l.shapefile->isInMemory()) r += l.shapefile->revision();
  return r;
}

// &MAP&{xMin;yMin;xMax;yMax;zoom percent;cursor mode;map cursor;view width;
// view height;layer count}&LAYER&{path|name|visible|labels|font|size|point
// colour|size|type|line colour|stipple|width|fill colour|stipple|transparency}{...}
QString MapModel::MapState() const {
  std::vector<const MapLayer*> saved;
  for (const MapLayer& l : layers_)
    if (!l.shapefile->isInMemory()) saved.push_back(&l);
  QStringList view{num(extents_.xMin), num(extents_.yMin), num(extents_.xMax), num(extents_.yMax),
                   num(zoomPercent_),  QString::number(cursorMode_), QString::number(mapCursor_),
                   QString::number(viewSize_.width()), QString::number(viewSize_.height()),
                   QString::number(saved.size())};
  QString text = QStringLiteral("&MAP&{") + view.join(QLatin1Char(';')) + QStringLiteral("}&LAYER&");
  for (const MapLayer* l : saved) {
    const LayerStyle& s = l->style;
    QStringList f{escapeField(l->shapefile->Filename()), escapeField(l->name),
                  QString::number(int(l->visible)), QString::number(int(l->labelsVisible)),
                  escapeField(l->font.family), num(l->font.pointSize),
                  QString::number(s.point.color), num(s.point.size), QString::number(s.point.type),
                  QString::number(s.lineColor), QString::number(s.lineStipple), num(s.lineWidth),
                  QString::number(s.fillColor), QString::number(s.fillStipple), num(s.fillTransparency)};
    text += QLatin1Char('{') + f.join(QLatin1Char('|')) + QLatin1Char('}');
  }
  return text;
}

bool MapModel::SetMapState(const QString& state) {
  error_.clear();
  const qsizetype mapAt = state.indexOf(QLatin1String("&MAP&{"));
  const qsizetype layerAt = state.indexOf(QLatin1String("}&LAYER&"));
  if (mapAt < 0 || layerAt < mapAt) {
    error_ = QStringLiteral("map state: markers missing");
    return false;
  }
  const QStringList view = state.mid(mapAt + 6, layerAt - mapAt - 6).split(QLatin1Char(';'));
  bool ok = view.size() >= 10;
  std::vector<double> v;
  for (int i = 0; ok && i < 10; ++i) v.push_back(view[i].toDouble(&ok));
  if (!ok) {
    error_ = QStringLiteral("map state: the view values are broken");
    return false;
  }
  const int count = int(v[9]);

  struct Restored {
    std::shared_ptr<Shapefile> sf;
    QStringList f;
  };
  std::vector<Restored> restored;
  qsizetype pos = layerAt + 8;
  for (int i = 0; i < count; ++i) {
    const qsizetype open = state.indexOf(QLatin1Char('{'), pos);
    const qsizetype close = open < 0 ? -1 : state.indexOf(QLatin1Char('}'), open);
    if (close < 0) {
      error_ = QStringLiteral("map state: %1 layers announced, %2 found").arg(count).arg(i);
      return false;
    }
    const QStringList f = state.mid(open + 1, close - open - 1).split(QLatin1Char('|'));
    pos = close + 1;
    if (f.size() < 15) {
      error_ = QStringLiteral("map state: layer %1 is incomplete").arg(i);
      return false;
    }
    auto sf = std::make_shared<Shapefile>();
    if (!sf->Open(unescapeField(f[0]))) {
      error_ = sf->ErrorText();
      return false;
    }
    restored.push_back({std::move(sf), f});
  }

  LockWindow(true);
  layers_.erase(std::remove_if(layers_.begin(), layers_.end(),
                               [](const MapLayer& l) { return !l.shapefile->isInMemory(); }),
                layers_.end());
  std::vector<MapLayer> fresh;
  for (Restored& r : restored) {
    const QStringList& f = r.f;
    MapLayer l;
    l.handle = nextLayerHandle_++;
    l.shapefile = std::move(r.sf);
    l.name = unescapeField(f[1]);
    l.visible = f[2].toInt() != 0;
    l.labelsVisible = f[3].toInt() != 0;
    l.font = {unescapeField(f[4]), f[5].toDouble()};
    l.style.point = {f[6].toUInt(), f[7].toDouble(), f[8].toInt()};
    l.style.lineColor = f[9].toUInt();
    l.style.lineStipple = f[10].toInt();
    l.style.lineWidth = f[11].toDouble();
    l.style.fillColor = f[12].toUInt();
    l.style.fillStipple = f[13].toInt();
    l.style.fillTransparency = f[14].toDouble();
    fresh.push_back(std::move(l));
  }
  // The file layers go under those made in memory.
  layers_.insert(layers_.begin(), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
  zoomPercent_ = v[4];
  cursorMode_ = int(v[5]);
  mapCursor_ = int(v[6]);
  changed(true);
  // In a window of the same size the saved extents are shown as they were;
  // fitting them again could move them by a rounding step.
  const MapBox saved{v[0], v[1], v[2], v[3]};
  if (saved.isValid()) applyExtents(saved, true, QSize(int(v[7]), int(v[8])) != viewSize_);
  LockWindow(false);
  return true;
}

}  // namespace platform::map
