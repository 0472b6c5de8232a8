#include "platform/map/MapRenderer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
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

// Map units to pixels, worked out once a picture: the arithmetic of
// Viewport::toPixel, so both give the same pixels.
struct PixelTransform {
  double x0, y0, sx, sy;
  explicit PixelTransform(const Viewport& vp)
      : x0(vp.extents.xMin), y0(vp.extents.yMax), sx(vp.scaleX()), sy(vp.scaleY()) {}
  QPointF operator()(const MapPoint& p) const { return {(p.x - x0) * sx, (y0 - p.y) * sy}; }
};

// A wide pen's polyline is stroked as one outline, and an outline of
// thousands of vertices that crosses itself takes the rasterizer seconds:
// long ones go in pieces that share their end vertices, a dash pattern
// going on where the piece before left it. A band draws only the pieces
// that reach its rows.
constexpr int kPolylinePiece = 32;

void drawPolyline(QPainter& p, const QPolygonF& line, const QPen& pen, const QRect& rows, bool whole) {
  const int n = int(line.size());
  if (pen.widthF() <= 1 || n <= kPolylinePiece) {
    p.setPen(pen);
    p.drawPolyline(line);
    return;
  }
  const bool dashed = pen.style() != Qt::SolidLine;
  const double reach = pen.widthF() / 2 + 2;
  QPen piecePen = pen;
  double length = 0;  // pixels stroked so far
  for (int first = 0; first < n - 1; first += kPolylinePiece - 1) {
    const int count = std::min(kPolylinePiece, n - first);
    const QPointF* piece = line.constData() + first;
    bool inRows = whole;
    for (int k = 0; k < count && !inRows; ++k)
      inRows = piece[k].y() + reach >= rows.top() && piece[k].y() - reach <= rows.bottom() + 1;
    if (inRows) {
      if (dashed) piecePen.setDashOffset(pen.dashOffset() + length / pen.widthF());
      p.setPen(piecePen);
      p.drawPolyline(piece, count);
    }
    if (dashed)
      for (int k = 1; k < count; ++k) length += QLineF(piece[k - 1], piece[k]).length();
  }
}

class ShapeLayerItem : public RenderItem {
 public:
  ShapeLayerItem(const MapLayer& layer, int z) : layer_(layer), z_(z) {}
  int z() const override { return z_; }
  // A dash pattern starts again where a band cuts a thin line, so dashed
  // lines are drawn whole.
  bool bandable() const override {
    const int type = baseShapeType(layer_.shapefile->ShapefileType());
    return layer_.style.lineStipple == 0 || type == ShapePoint || type == ShapeMultiPoint;
  }

  std::size_t work(const Viewport& vp) const override {
    const Shapefile& sf = *layer_.shapefile;
    std::size_t vertices = 0;
    for (int i = 0; i < sf.NumShapes(); ++i) {
      const Shape& s = *sf.shape(i);
      if (s.bounds.intersects(vp.extents)) vertices += s.points.size();
    }
    return vertices;
  }

  void render(QPainter& p, const Viewport& vp, const QRect& rows) const override {
    const Shapefile& sf = *layer_.shapefile;
    const LayerStyle& st = layer_.style;
    const MapBox view = vp.extents;
    const PixelTransform px(vp);
    // A band draws the shapes whose ink can reach its rows: the box's
    // latitudes grown by the half width of the line or the symbol.
    const bool whole = rows.top() <= 0 && rows.bottom() >= vp.size.height() - 1;
    const double bandYMax = px.y0 - rows.top() / px.sy, bandYMin = px.y0 - (rows.bottom() + 1) / px.sy;
    auto reaches = [&](const MapBox& b, double reachPixels) {
      const double m = reachPixels / px.sy;
      return whole || (b.yMin - m <= bandYMax && b.yMax + m >= bandYMin);
    };
    auto penFor = [&](std::uint32_t color, double width) {
      QPen pen(colorFromBgr(color));
      pen.setWidthF(width);
      pen.setStyle(penStyleFor(st.lineStipple));
      return pen;
    };
    const QPen layerPen = penFor(st.lineColor, st.lineWidth);
    QPolygonF poly;
    for (int i = 0; i < sf.NumShapes(); ++i) {
      const Shape& s = *sf.shape(i);
      if (s.points.empty() || !s.bounds.intersects(view)) continue;
      const int type = baseShapeType(s.type);
      if (type == ShapePoint || type == ShapeMultiPoint) {
        const PointStyle& ps = s.pointStyle ? *s.pointStyle : st.point;
        const double reach = ps.size / 2 + 2;
        if (!reaches(s.bounds, reach)) continue;
        for (const MapPoint& pt : s.points) {
          if (!view.contains(pt.x, pt.y)) continue;
          const QPointF c = px(pt);
          if (whole || (c.y() + reach >= rows.top() && c.y() - reach <= rows.bottom() + 1)) drawPointSymbol(p, c, ps);
        }
        continue;
      }
      if (type != ShapePolyline && type != ShapePolygon) continue;
      const double width = s.lineWidth.value_or(st.lineWidth);
      if (!reaches(s.bounds, width / 2 + 2)) continue;
      const QPen pen = s.lineColor || s.lineWidth ? penFor(s.lineColor.value_or(st.lineColor), width) : layerPen;
      auto part = [&](int k) {
        poly.clear();
        for (int end = s.partEnd(k), j = s.partStarts[k]; j < end; ++j) poly << px(s.points[j]);
      };
      if (type == ShapePolyline) {
        p.setBrush(Qt::NoBrush);
        for (int k = 0; k < int(s.partStarts.size()); ++k) {
          part(k);
          drawPolyline(p, poly, pen, rows, whole);
        }
      } else {
        // Even-odd filling leaves the holes (inner rings) empty.
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        for (int k = 0; k < int(s.partStarts.size()); ++k) {
          part(k);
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

  void render(QPainter& p, const Viewport& vp, const QRect&) const override {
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

  void render(QPainter& p, const Viewport& vp, const QRect&) const override {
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

// Up to eight threads: more bands than that gain little on a picture of a
// screen's size, and the machine has other work.
MapRenderer::MapRenderer(const MapModel& model)
    : model_(model), threads_(int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u))) {}

std::vector<std::unique_ptr<RenderItem>> MapRenderer::items(RenderPass pass) const {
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
  return items;
}

namespace {
bool drawable(const Viewport& vp) { return vp.extents.width() > 0 && vp.extents.height() > 0 && !vp.size.isEmpty(); }
}  // namespace

void MapRenderer::render(QPainter& painter, const Viewport& viewport, RenderPass pass) const {
  if (!drawable(viewport)) return;
  const QRect whole(QPoint(0, 0), viewport.size);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (const auto& item : items(pass)) item->render(painter, viewport, whole);
  painter.restore();
}

void MapRenderer::render(QImage& image, const Viewport& viewport, RenderPass pass) const {
  if (!drawable(viewport) || image.isNull()) return;
  const auto list = items(pass);
  // Runs of bandable items with enough to draw go in bands, the rest on
  // this thread, keeping the order.
  constexpr int kMinBandRows = 32;
  for (std::size_t first = 0; first < list.size();) {
    std::size_t end = first, work = 0;
    while (end < list.size() && list[end]->bandable()) work += list[end++]->work(viewport);
    // Twice as many bands as threads evens out a map denser in some parts.
    const int bands = work >= kBandedWork ? std::min(2 * threads_, image.height() / kMinBandRows) : 1;
    if (end > first && bands > 1) {
      renderBands(image, viewport, {list.data() + first, end - first}, bands);
    } else {
      if (end == first) ++end;
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing, true);
      const QRect whole(QPoint(0, 0), viewport.size);
      for (std::size_t i = first; i < end; ++i) list[i]->render(painter, viewport, whole);
    }
    first = end;
  }
}

void MapRenderer::renderBands(QImage& image, const Viewport& viewport,
                              std::span<const std::unique_ptr<RenderItem>> items, int bands) const {
  // Each band is drawn into a picture of its own that starts as a copy of
  // its rows of `image` and a few rows more on either side: a line cut at
  // the edge of a picture ends there, with the lighter pixels of a line's
  // end, so the cut is made where no row of the band shows it. The bands'
  // own rows are copied back once every band is drawn.
  constexpr int kMargin = 4;
  const int height = image.height();
  std::vector<QImage> pictures(static_cast<std::size_t>(bands));
  auto rowsOf = [&](int b) {
    const int top = height * b / bands, bottom = height * (b + 1) / bands;
    return QRect(0, top, image.width(), bottom - top);
  };
  const QImage& source = image;
  std::atomic<int> nextBand{0};
  auto drawBands = [&] {
    for (int b; (b = nextBand++) < bands;) {
      const QRect rows = rowsOf(b);
      const int from = std::max(0, rows.top() - kMargin), to = std::min(height, rows.bottom() + 1 + kMargin);
      QImage& picture = pictures[std::size_t(b)];
      picture = source.copy(0, from, image.width(), to - from);
      QPainter p(&picture);
      p.setRenderHint(QPainter::Antialiasing, true);
      p.translate(0, -from);
      for (const auto& item : items) item->render(p, viewport, rows);
    }
  };
  std::vector<std::thread> helpers;
  for (int t = 1; t < std::min(threads_, bands); ++t) helpers.emplace_back(drawBands);
  drawBands();
  for (std::thread& t : helpers) t.join();
  const std::size_t rowBytes = std::size_t(image.width()) * std::size_t(image.depth()) / 8;
  for (int b = 0; b < bands; ++b) {
    const QRect rows = rowsOf(b);
    const int offset = rows.top() - std::max(0, rows.top() - kMargin);
    for (int y = rows.top(); y <= rows.bottom(); ++y)
      std::memcpy(image.scanLine(y), pictures[std::size_t(b)].constScanLine(y - rows.top() + offset), rowBytes);
  }
}

QImage MapRenderer::SnapShot(const MapBox& extents, QSize size) const {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  render(image, {fitToAspect(extents, size), size});
  return image;
}

}  // namespace platform::map
