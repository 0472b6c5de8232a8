#pragma once

#include "platform/map/MapModel.h"
#include "platform/map/MapRenderer.h"

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace platform::map {

// Cursor modes of the map.
enum CursorModeValue { CursorZoomIn = 0, CursorZoomOut = 1, CursorPan = 2, CursorSelection = 3, CursorNone = 4 };

// A window on a MapModel. The file layers are drawn into a cached picture
// that is drawn again only when they or the view change; the rest is painted
// over it on every paint. While the model is locked the window keeps showing
// its last picture. The view takes the model's repaint and extents callbacks.
class MapView : public QWidget {
  Q_OBJECT

 public:
  explicit MapView(MapModel& model, QWidget* parent = nullptr);
  ~MapView() override;

  MapModel& model() { return model_; }
  QPointF PixelToProj(double px, double py) const { return model_.PixelToProj(px, py); }
  void SetCursorMode(int mode);
  void SetMapCursor(int cursor);
  // How often the cached picture of the file layers was drawn.
  int baseRedraws() const { return baseRedraws_; }

 signals:
  void mouseDown(int button, Qt::KeyboardModifiers shift, int x, int y);
  void mouseUp(int button, Qt::KeyboardModifiers shift, int x, int y);
  void mouseMove(int button, Qt::KeyboardModifiers shift, int x, int y);
  // The box dragged in the selection mode, in pixels (bottom > top).
  void selectBoxFinal(int left, int right, int bottom, int top);
  void extentsChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void updateCursor();
  QImage composeFrame();

  MapModel& model_;
  MapRenderer renderer_;
  QImage base_;
  std::uint64_t baseRevision_ = ~std::uint64_t(0);
  QImage lastFrame_;
  int baseRedraws_ = 0;
  std::optional<QPoint> pressAt_;
  QPoint dragTo_;
};

}  // namespace platform::map
