#include "platform/map/MapRenderer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <memory>
#include <vector>

namespace platform::map {

namespace {

enum ZOrder { ZFileLayers = 0, ZMemoryLayers = 10, ZLabels = 20, ZMapDrawings = 30, ZScreenDrawings = 40 };

Qt::PenStyle penStyleFor(int stipple) {
  switch (stipple) {
    case 1: return Qt::DotLine;
    case 2: return Qt::DashLine;
    case 3: return Qt::DashDotLine;
    default: return Qt::SolidLine;
  }
}

Qt::BrushStyle brushStyleFor(int stipple) {
  switch (stipple) {
    case 1: return Qt::VerPattern;
    case 2: return Qt::HorPattern;
    case 3: return Qt::BDiagPattern;
    case 4: return Qt::FDiagPattern;
    default: return Qt::SolidPattern;
  }
}

void drawPointSymbol(QPainter& p, QPointF c, const PointStyle& style) {
  const QColor color = colorFromBgr(style.color);
  const double r = std::max(0.5, style.size / 2);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  switch (style.type) {
    case 0: p.drawRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r)); break;
    case 1: p.drawEllipse(c, r, r); break;
    case 2: p.drawPolygon(QPolygonF{{c.x(), c.y() - r}, {c.x() + r, c.y()}, {c.x(), c.y() + r}, {c.x() - r, c.y()}}); break;
    case 3: p.drawPolygon(QPolygonF{{c.x(), c.y() - r}, {c.x() + r, c.y() + r}, {c.x() - r, c.y() + r}}); break;
    case 4: p.drawPolygon(QPolygonF{{c.x(), c.y() + r}, {c.x() + r, c.y() - r}, {c.x() - r, c.y() - r}}); break;
    case 5: p.drawPolygon(QPolygonF{{c.x() - r, c.y()}, {c.x() + r, c.y() - r}, {c.x() + r, c.y() + r}}); break;
    case 6: p.drawPolygon(QPolygonF{{c.x() + r, c.y()}, {c.x() - r, c.y() - r}, {c.x() - r, c.y() + r}}); break;
    default: p.drawRect(QRectF(c.x() - 0.5, c.y() - 0.5, 1, 1)); break;
  }
}

class ShapeLayerItem : public RenderItem {
 public:
  ShapeLayerItem(const MapLayer& layer, int z) : layer_(layer), z_(z) {}
  int z() const override { return z_; }

  void render(QPainter& p, const Viewport& vp) const override {
    const Shapefile& sf = *layer_.shapefile;
    const LayerStyle& st = layer_.style;
    const MapBox view = vp.extents;
    QPolygonF poly;
    for (int i = 0; i < sf.NumShapes(); ++i) {
      const Shape& s = *sf.shape(i);
      if (s.points.empty() || !s.bounds.intersects(view)) continue;
      const int type = baseShapeType(s.type);
      if (type == ShapePoint || type == ShapeMultiPoint) {
        const PointStyle& ps = s.pointStyle ? *s.pointStyle : st.point;
        for (const MapPoint& pt : s.points)
          if (view.contains(pt.x, pt.y)) drawPointSymbol(p, vp.toPixel(pt.x, pt.y), ps);
        continue;
      }
      QPen pen(colorFromBgr(s.lineColor.value_or(st.lineColor)));
      pen.setWidthF(s.lineWidth.value_or(st.lineWidth));
      pen.setStyle(penStyleFor(st.lineStipple));
      if (type == ShapePolyline) {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        for (int part = 0; part < int(s.partStarts.size()); ++part) {
          poly.clear();
          for (int k = s.partStarts[part]; k < s.partEnd(part); ++k) poly << vp.toPixel(s.points[k].x, s.points[k].y);
          p.drawPolyline(poly);
        }
      } else if (type == ShapePolygon) {
        // Even-odd filling leaves the holes (inner rings) empty.
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        for (int part = 0; part < int(s.partStarts.size()); ++part) {
          poly.clear();
          for (int k = s.partStarts[part]; k < s.partEnd(part); ++k) poly << vp.toPixel(s.points[k].x, s.points[k].y);
          path.addPolygon(poly);
          path.closeSubpath();
        }
        const int alpha = int(255 * (1.0 - std::clamp(st.fillTransparency, 0.0, 100.0) / 100.0) + 0.5);
        p.setPen(pen);
        p.setBrush(QBrush(colorFromBgr(st.fillColor, alpha), brushStyleFor(st.fillStipple)));
        p.drawPath(path);
      }
    }
  }

 private:
  const MapLayer& layer_;
  int z_;
};

class LabelItem : public RenderItem {
 public:
  explicit LabelItem(const MapLayer& layer) : layer_(layer) {}
  int z() const override { return ZLabels; }

  void render(QPainter& p, const Viewport& vp) const override {
    QFont font(layer_.font.family);
    font.setPointSizeF(layer_.font.pointSize > 0 ? layer_.font.pointSize : 8);
    p.setFont(font);
    const QFontMetricsF fm(font);
    for (const MapLabel& label : layer_.labels) {
      const QPointF anchor = vp.toPixel(label.x, label.y);
      const double w = fm.horizontalAdvance(label.text);
      double left = anchor.x() - w / 2;
      if (label.justification == JustifyLeft) left = anchor.x();
      else if (label.justification == JustifyRight) left = anchor.x() - w;
      p.setPen(colorFromBgr(label.color));
      p.drawText(QPointF(left, anchor.y() + (fm.ascent() - fm.descent()) / 2), label.text);
    }
  }

 private:
  const MapLayer& layer_;
};

class DrawingItem : public RenderItem {
 public:
  explicit DrawingItem(const MapDrawing& d) : d_(d) {}
  int z() const override { return d_.space == DrawingSpace::Map ? ZMapDrawings : ZScreenDrawings; }

  void render(QPainter& p, const Viewport& vp) const override {
    const bool map = d_.space == DrawingSpace::Map;
    auto at = [&](double x, double y) { return map ? vp.toPixel(x, y) : QPointF(x, y); };
    for (const DrawnLine& l : d_.lines) {
      QPen pen(colorFromBgr(l.color));
      pen.setWidthF(std::max(1.0, l.width));
      p.setPen(pen);
      p.drawLine(at(l.x1, l.y1), at(l.x2, l.y2));
    }
    for (const DrawnCircle& c : d_.circles) {
      const double rx = map ? c.radius * vp.scaleX() : c.radius, ry = map ? c.radius * vp.scaleY() : c.radius;
      p.setPen(colorFromBgr(c.color));
      p.setBrush(c.filled ? QBrush(colorFromBgr(c.color)) : QBrush(Qt::NoBrush));
      p.drawEllipse(at(c.x, c.y), rx, ry);
    }
  }

 private:
  const MapDrawing& d_;
};

}  // namespace

void MapRenderer::render(QPainter& painter, const Viewport& viewport, RenderPass pass) const {
  if (viewport.extents.width() <= 0 || viewport.extents.height() <= 0 || viewport.size.isEmpty()) return;
  const bool base = pass != RenderPass::Overlay, overlay = pass != RenderPass::Base;
  std::vector<std::unique_ptr<RenderItem>> items;
  for (const MapLayer& l : model_.layers()) {
    if (!l.visible) continue;
    const bool inMemory = l.shapefile->isInMemory();
    if (inMemory ? overlay : base) items.push_back(std::make_unique<ShapeLayerItem>(l, inMemory ? ZMemoryLayers : ZFileLayers));
  }
  if (overlay) {
    for (const MapLayer& l : model_.layers())
      if (l.visible && l.labelsVisible && !l.labels.empty()) items.push_back(std::make_unique<LabelItem>(l));
    for (const MapDrawing& d : model_.drawings()) items.push_back(std::make_unique<DrawingItem>(d));
  }
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a->z() < b->z(); });
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (const auto& item : items) item->render(painter, viewport);
  painter.restore();
}

QImage MapRenderer::SnapShot(const MapBox& extents, QSize size) const {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  render(painter, {fitToAspect(extents, size), size});
  return image;
}

}  // namespace platform::map
