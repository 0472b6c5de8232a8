#pragma once

#include "platform/map/MapTypes.h"
#include "platform/map/Shapefile.h"

#include <QPointF>
#include <QSize>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::map {

struct LayerStyle {
  PointStyle point;
  std::uint32_t lineColor = 0x000000;
  int lineStipple = 0;  // 0 solid, 1 dots, 2 dashes, 3 dash-dot
  double lineWidth = 1;
  std::uint32_t fillColor = 0xC0C0C0;
  int fillStipple = 0;          // 0 solid, 1 vertical, 2 horizontal, 3 diagonal right, 4 diagonal left
  double fillTransparency = 0;  // percent: 0 opaque, 100 invisible
  bool operator==(const LayerStyle&) const = default;
};

struct LayerFont {
  QString family = QStringLiteral("Arial");
  double pointSize = 8;
  bool operator==(const LayerFont&) const = default;
};

// Horizontal justification of a label about its anchor.
enum LabelJustification { JustifyCentre = 0, JustifyLeft = 1, JustifyRight = 2 };

struct MapLabel {
  QString text;
  std::uint32_t color = 0;
  double x = 0, y = 0;
  int justification = JustifyCentre;
};

struct MapLayer {
  int handle = -1;
  std::shared_ptr<Shapefile> shapefile;
  QString name;
  bool visible = true;
  bool labelsVisible = true;
  LayerFont font;
  LayerStyle style;
  std::vector<MapLabel> labels;
};

enum class DrawingSpace { Screen, Map };

struct DrawnLine {
  double x1, y1, x2, y2, width;
  std::uint32_t color;
};
struct DrawnCircle {
  double x, y, radius;
  std::uint32_t color;
  bool filled;
};
struct MapDrawing {
  int handle = -1;
  DrawingSpace space = DrawingSpace::Map;
  std::vector<DrawnLine> lines;
  std::vector<DrawnCircle> circles;
};

// What a map shows: layers, their styles and labels, drawings, and the view
// (extents in a window of a given pixel size). Plain data and operations; the
// renderer draws it and a widget shows it.
class MapModel {
 public:
  // Layers. Handles start at 1 and are never reused, so a stale handle
  // finds nothing and 0 can stand for "no layer".
  int AddLayer(std::shared_ptr<Shapefile> shapefile, bool visible);
  bool RemoveLayer(int handle);
  void RemoveAllLayers();
  int NumLayers() const { return int(layers_.size()); }
  int LayerHandle(int position) const;
  int LayerPosition(int handle) const;
  Shapefile* GetObject(int handle) const;
  const MapLayer* layer(int handle) const;
  const std::vector<MapLayer>& layers() const { return layers_; }

  QString LayerName(int handle) const;
  bool SetLayerName(int handle, const QString& name);
  bool LayerVisible(int handle) const;
  bool SetLayerVisible(int handle, bool visible);
  bool LayerLabelsVisible(int handle) const;
  bool SetLayerLabelsVisible(int handle, bool visible);
  LayerFont GetLayerFont(int handle) const;
  bool SetLayerFont(int handle, const LayerFont& font);
  std::optional<LayerStyle> GetLayerStyle(int handle) const;
  bool SetLayerStyle(int handle, const LayerStyle& style);
  // Styles of one shape of a layer, over the layer's.
  bool SetShapeLineColor(int handle, int shape, std::uint32_t color);
  bool SetShapeLineWidth(int handle, int shape, double width);
  bool SetShapePointStyle(int handle, int shape, const PointStyle& style);
  // Puts back a shape's own line styles as they were (empty: the layer's).
  bool RestoreShapeLineStyle(int handle, int shape, std::optional<std::uint32_t> color,
                             std::optional<double> width);

  // The shapes of a layer were edited through its Shapefile (InsertShape,
  // AppendPoint ...): the picture is drawn again, once the last lock is off.
  bool ShapesChanged(int handle);

  bool AddLabel(int handle, const QString& text, std::uint32_t color, double x, double y, int justification);
  bool ClearLabels(int handle);

  // Drawings; DrawLine and DrawCircle go to the newest one.
  int NewDrawing(DrawingSpace space);
  bool DrawLine(double x1, double y1, double x2, double y2, double width, std::uint32_t color);
  bool DrawCircle(double x, double y, double radius, std::uint32_t color, bool filled);
  bool ClearDrawing(int handle);
  void ClearDrawings();
  const std::vector<MapDrawing>& drawings() const { return drawings_; }

  // View. Extents set are fitted to the window's aspect; the previous ones
  // are kept for ZoomToPrev.
  void SetViewSize(QSize size);
  QSize ViewSize() const { return viewSize_; }
  MapBox Extents() const { return extents_; }
  void SetExtents(const MapBox& box);
  bool ZoomToLayer(int handle);
  bool ZoomToPrev();
  void ZoomIn(double factor);
  void ZoomOut(double factor);
  void PanPixels(double dx, double dy);
  double ZoomPercent() const { return zoomPercent_; }
  void SetZoomPercent(double p) { zoomPercent_ = p; }
  QPointF PixelToProj(double px, double py) const;
  QPointF ProjToPixel(double x, double y) const;
  int CursorMode() const { return cursorMode_; }
  void SetCursorMode(int mode) { cursorMode_ = mode; }
  int MapCursor() const { return mapCursor_; }
  void SetMapCursor(int cursor) { mapCursor_ = cursor; }

  // Redrawing is held while locked (a counter); what changed meanwhile is
  // announced once when the last lock is released.
  void LockWindow(bool lock);
  bool IsLocked() const { return lockCount_ > 0; }

  // The view and the file layers with their styles, as a text that
  // SetMapState reads back. Layers made in memory are not kept.
  QString MapState() const;
  // False (and the model unchanged) when the text is broken or a layer's
  // file does not open; ErrorText() says which.
  bool SetMapState(const QString& state);
  QString ErrorText() const { return error_; }

  // Grows with every change that alters the picture of the file layers /
  // of everything else (layers made in memory, labels, drawings, view).
  std::uint64_t baseRevision() const;
  std::uint64_t overlayRevision() const;

  // Called when the picture changed (not while locked) and when the extents changed.
  std::function<void()> onRepaintNeeded;
  std::function<void()> onExtentsChanged;

 private:
  MapLayer* findLayer(int handle);
  const MapLayer* findLayer(int handle) const;
  void changed(bool base);
  void applyExtents(const MapBox& box, bool keepHistory, bool fit = true);

  std::vector<MapLayer> layers_;
  std::vector<MapDrawing> drawings_;
  int nextLayerHandle_ = 1;
  int nextDrawingHandle_ = 0;
  QSize viewSize_;
  MapBox extents_;
  bool extentsSet_ = false;
  std::deque<MapBox> history_;
  double zoomPercent_ = 0.3;
  int cursorMode_ = 0;
  int mapCursor_ = 0;
  int lockCount_ = 0;
  bool pendingRepaint_ = false;
  std::uint64_t baseRevision_ = 0;
  std::uint64_t overlayRevision_ = 0;
  QString error_;
};

// Holds the map's redrawing for a scope: what changes inside shows in one
// repaint when the scope ends, on every way out of it.
class MapWindowLock {
 public:
  explicit MapWindowLock(MapModel& map) : map_(map) { map_.LockWindow(true); }
  ~MapWindowLock() { map_.LockWindow(false); }
  MapWindowLock(const MapWindowLock&) = delete;
  MapWindowLock& operator=(const MapWindowLock&) = delete;

 private:
  MapModel& map_;
};

}  // namespace platform::map
