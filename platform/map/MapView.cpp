#include "platform/map/MapView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace platform::map {

namespace {
// A press and release closer than this is a click, not a box or a drag.
constexpr int kClickSlop = 3;
}  // namespace

MapView::MapView(MapModel& model, QWidget* parent) : QWidget(parent), model_(model), renderer_(model) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  model_.SetViewSize(size());
  model_.onRepaintNeeded = [this] { update(); };
  model_.onExtentsChanged = [this] { emit extentsChanged(); };
  updateCursor();
}

MapView::~MapView() {
  model_.onRepaintNeeded = nullptr;
  model_.onExtentsChanged = nullptr;
}

void MapView::SetCursorMode(int mode) {
  model_.SetCursorMode(mode);
  updateCursor();
}

void MapView::SetMapCursor(int cursor) {
  model_.SetMapCursor(cursor);
  updateCursor();
}

void MapView::updateCursor() {
  if (model_.MapCursor() == 4) {
    setCursor(Qt::PointingHandCursor);
    return;
  }
  switch (model_.CursorMode()) {
    case CursorZoomIn:
    case CursorZoomOut:
    case CursorSelection: setCursor(Qt::CrossCursor); break;
    case CursorPan: setCursor(Qt::OpenHandCursor); break;
    default: setCursor(Qt::ArrowCursor); break;
  }
}

QImage MapView::composeFrame() {
  const QSize sz = size();
  const Viewport vp{model_.Extents(), sz};
  if (base_.size() != sz || baseRevision_ != model_.baseRevision()) {
    if (base_.size() != sz) base_ = QImage(sz, QImage::Format_ARGB32_Premultiplied);
    base_.fill(Qt::white);
    renderer_.render(base_, vp, RenderPass::Base);
    baseRevision_ = model_.baseRevision();
    ++baseRedraws_;
  }
  const bool panning = pressAt_ && model_.CursorMode() == CursorPan;
  QImage frame;
  if (panning) {
    // While the map is dragged only the cached picture moves.
    frame = QImage(sz, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::white);
    QPainter(&frame).drawImage(dragTo_ - *pressAt_, base_);
  } else {
    frame = base_;  // the base is opaque: its copy is the base drawn on white
    renderer_.render(frame, vp, RenderPass::Overlay);
  }
  if (pressAt_ && (model_.CursorMode() == CursorSelection || model_.CursorMode() == CursorZoomIn)) {
    QPainter p(&frame);
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(*pressAt_, dragTo_).normalized());
  }
  return frame;
}

void MapView::paintEvent(QPaintEvent*) {
  if (!model_.IsLocked() || lastFrame_.size() != size()) lastFrame_ = composeFrame();
  QPainter p(this);
  p.drawImage(0, 0, lastFrame_);
}

void MapView::resizeEvent(QResizeEvent* event) {
  model_.SetViewSize(event->size());
  QWidget::resizeEvent(event);
}

void MapView::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  emit mouseDown(int(event->button()), event->modifiers(), at.x(), at.y());
  if (event->button() != Qt::LeftButton) return;
  pressAt_ = at;
  dragTo_ = at;
}

void MapView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  emit mouseMove(int(event->buttons()), event->modifiers(), at.x(), at.y());
  if (pressAt_) {
    dragTo_ = at;
    update();
  }
}

void MapView::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  emit mouseUp(int(event->button()), event->modifiers(), at.x(), at.y());
  if (event->button() != Qt::LeftButton || !pressAt_) return;
  const QPoint from = *pressAt_;
  pressAt_.reset();
  const int left = std::min(from.x(), at.x()), right = std::max(from.x(), at.x());
  const int top = std::min(from.y(), at.y()), bottom = std::max(from.y(), at.y());
  const bool click = std::abs(at.x() - from.x()) <= kClickSlop && std::abs(at.y() - from.y()) <= kClickSlop;
  switch (model_.CursorMode()) {
    case CursorZoomIn:
      if (click) {
        const QPointF c = model_.PixelToProj(at.x(), at.y());
        const MapBox e = model_.Extents();
        const double k = std::clamp(1.0 - model_.ZoomPercent(), 0.01, 1.0);
        model_.SetExtents({c.x() - e.width() * k / 2, c.y() - e.height() * k / 2, c.x() + e.width() * k / 2,
                           c.y() + e.height() * k / 2});
      } else {
        const QPointF a = model_.PixelToProj(left, bottom);
        const QPointF b = model_.PixelToProj(right, top);
        model_.SetExtents({a.x(), a.y(), b.x(), b.y()});
      }
      break;
    case CursorZoomOut: {
      const QPointF c = model_.PixelToProj(at.x(), at.y());
      const MapBox e = model_.Extents();
      const double k = 1.0 + std::max(0.0, model_.ZoomPercent());
      model_.SetExtents({c.x() - e.width() * k / 2, c.y() - e.height() * k / 2, c.x() + e.width() * k / 2,
                         c.y() + e.height() * k / 2});
      break;
    }
    case CursorPan:
      if (!click) model_.PanPixels(at.x() - from.x(), at.y() - from.y());
      break;
    case CursorSelection:
      emit selectBoxFinal(left, right, bottom, top);
      break;
    default:
      break;
  }
  update();
}

}  // namespace platform::map
