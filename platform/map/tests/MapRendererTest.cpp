#include "ShapefileFixture.h"

#include "platform/map/MapRenderer.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include <shapefil.h>

namespace platform::map {
namespace {

using testing::ShapefileFixture;
using testing::squareRing;

constexpr std::uint32_t kOrange = 0x3080F0;  // red F0, green 80, blue 30
const QColor kOrangeRgb(0xF0, 0x80, 0x30);

// A 100 x 100 picture of the box 0..10 x 0..10: one map unit is 10 pixels.
struct Scene {
  ShapefileFixture fx;
  MapModel model;
  Scene() {
    model.SetViewSize({100, 100});
    model.SetExtents({0, 0, 10, 10});
  }
  int addFile(int type, const std::vector<testing::FixtureShape>& shapes, const LayerStyle& style = {}) {
    auto sf = std::make_shared<Shapefile>();
    EXPECT_TRUE(sf->Open(fx.write(QStringLiteral("layer%1").arg(model.NumLayers()), type, shapes)));
    const int h = model.AddLayer(sf, true);
    model.SetLayerStyle(h, style);
    return h;
  }
  int addDonut(const LayerStyle& style) {
    return addFile(SHPT_POLYGON, {{{squareRing(1, 1, 9, 9), squareRing(4, 4, 6, 6, true)}, "donut", 0}}, style);
  }
  QImage image() const { return MapRenderer(model).SnapShot(model.Extents(), model.ViewSize()); }
};

QColor at(const QImage& img, int x, int y) { return img.pixelColor(x, y); }

LayerStyle fill(std::uint32_t color, int stipple = 0, double transparency = 0) {
  LayerStyle s;
  s.fillColor = color;
  s.fillStipple = stipple;
  s.fillTransparency = transparency;
  return s;
}

TEST(MapRenderer, APolygonIsFilledInItsColourAndItsHoleIsNot) {
  Scene s;
  s.addDonut(fill(kOrange));
  const QImage img = s.image();
  EXPECT_EQ(at(img, 20, 20), kOrangeRgb);  // map (2, 8)
  EXPECT_EQ(at(img, 80, 30), kOrangeRgb);
  EXPECT_EQ(at(img, 50, 50), QColor(Qt::white));  // in the hole
  EXPECT_EQ(at(img, 5, 5), QColor(Qt::white));    // outside
}

TEST(MapRenderer, FillStipplesAndTransparency) {
  struct Case {
    int stipple;
    double transparency;
    bool solid;
  } cases[] = {{0, 0, true}, {1, 0, false}, {2, 0, false}, {3, 0, false}, {4, 0, false}, {0, 50, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stipple * 1000 + c.transparency);
    Scene s;
    s.addDonut(fill(kOrange, c.stipple, c.transparency));
    const QImage img = s.image();
    int filled = 0, other = 0;
    for (int y = 15; y < 35; ++y)
      for (int x = 15; x < 35; ++x) (at(img, x, y) == kOrangeRgb ? filled : other)++;
    if (c.solid) {
      EXPECT_EQ(other, 0);
    } else if (c.transparency > 0) {
      EXPECT_EQ(filled, 0);
      const QColor mixed = at(img, 20, 20);  // half the colour over white
      EXPECT_NEAR(mixed.green(), (0x80 + 0xFF) / 2, 3);
      EXPECT_NEAR(mixed.blue(), (0x30 + 0xFF) / 2, 3);
    } else {
      EXPECT_GT(filled, 0);
      EXPECT_GT(other, 0);
    }
  }
}

QRect inkBounds(const QImage& img) {
  QRect r;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (at(img, x, y) != QColor(Qt::white)) r |= QRect(x, y, 1, 1);
  return r;
}

TEST(MapRenderer, ALabelIsDrawnWhereItIsAnchored) {
  struct Case {
    int justification;
    const char* name;
  } cases[] = {{JustifyLeft, "left"}, {JustifyRight, "right"}, {JustifyCentre, "centre"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    auto points = std::make_shared<Shapefile>();
    points->CreateNew("labels", ShapePoint);
    const int h = s.model.AddLayer(points, true);
    s.model.SetLayerFont(h, {"DejaVu Sans", 10});
    s.model.AddLabel(h, "WWWW", 0x000000, 5, 3, c.justification);  // pixel (50, 70)
    const QRect ink = inkBounds(s.image());
    ASSERT_FALSE(ink.isNull());
    EXPECT_GT(ink.width(), 20);
    EXPECT_LT(ink.top(), 70);
    EXPECT_GT(ink.bottom(), 70);
    switch (c.justification) {
      case JustifyLeft: EXPECT_GE(ink.left(), 49); break;
      case JustifyRight: EXPECT_LE(ink.right(), 51); break;
      default: EXPECT_NEAR((ink.left() + ink.right()) / 2.0, 50, 2);
    }
    s.model.SetLayerLabelsVisible(h, false);
    EXPECT_TRUE(inkBounds(s.image()).isNull());
  }
}

TEST(MapRenderer, LayersAreDrawnInAFixedOrder) {
  Scene s;
  // Drawn over each other at the middle of the map: a file polygon, a point
  // of a layer made in memory, a circle in map units, a line in pixels.
  s.addFile(SHPT_POLYGON, {{{squareRing(2, 2, 8, 8)}, "base", 0}}, fill(0x0000FF));
  auto points = std::make_shared<Shapefile>();
  points->CreateNew("points", ShapePoint);
  points->StartEditingShapes();
  Shape p;
  p.points = {{5, 5, {}}};
  points->InsertShape(p, 0);
  const int ph = s.model.AddLayer(points, true);
  LayerStyle ps;
  ps.point = {0x00FF00, 40, 0};  // a green square 40 pixels wide
  s.model.SetLayerStyle(ph, ps);
  s.model.NewDrawing(DrawingSpace::Map);
  s.model.DrawCircle(5, 5, 1, 0xFF0000, true);  // blue, 10 pixels about the middle
  s.model.NewDrawing(DrawingSpace::Screen);
  s.model.DrawLine(50, 0, 50, 100, 3, 0x00FFFF);  // yellow, down the middle
  // A file layer added after the point layer still goes under it.
  s.addFile(SHPT_POLYGON, {{{squareRing(3, 3, 7, 7)}, "later", 0}}, fill(0xFF00FF));

  const QImage img = s.image();
  EXPECT_EQ(at(img, 22, 22), QColor(255, 0, 0));      // only the first polygon
  EXPECT_EQ(at(img, 35, 35), QColor(0, 255, 0));      // point over both polygons
  EXPECT_EQ(at(img, 45, 45), QColor(0, 0, 255));      // circle over the point
  EXPECT_EQ(at(img, 50, 45), QColor(255, 255, 0));    // line over everything
  EXPECT_EQ(at(img, 50, 90), QColor(255, 255, 0));

  s.model.SetLayerVisible(ph, false);
  EXPECT_EQ(at(s.image(), 35, 35), QColor(255, 0, 255));  // the later polygon shows
}

TEST(MapRenderer, ShapeStylesOverTheLayers) {
  Scene s;
  LayerStyle style;
  style.lineColor = 0x000000;
  style.lineWidth = 5;
  const int h = s.addFile(SHPT_ARC,
                          {{{{{1, 2}, {9, 2}}}, "south", 0}, {{{{1, 8}, {9, 8}}}, "north", 0}}, style);
  ASSERT_TRUE(s.model.SetShapeLineColor(h, 1, 0x00FF00));
  EXPECT_FALSE(s.model.SetShapeLineColor(h, 2, 0x00FF00));
  const QImage img = s.image();
  EXPECT_EQ(at(img, 50, 80), QColor(0, 0, 0));  // y = 2
  EXPECT_EQ(at(img, 50, 20), QColor(0, 255, 0));  // y = 8
}

TEST(MapRenderer, MapDrawingsFollowTheExtentsAndScreenDrawingsStay) {
  Scene s;
  s.model.NewDrawing(DrawingSpace::Map);
  s.model.DrawCircle(2, 8, 0.5, 0x0000FF, true);  // red at pixel (20, 20)
  s.model.NewDrawing(DrawingSpace::Screen);
  s.model.DrawCircle(80, 80, 5, 0xFF0000, true);  // blue at pixel (80, 80)
  EXPECT_EQ(at(s.image(), 20, 20), QColor(255, 0, 0));
  s.model.SetExtents({1, 0, 11, 10});  // one unit east: the map moves left 10 pixels
  const QImage moved = s.image();
  EXPECT_EQ(at(moved, 10, 20), QColor(255, 0, 0));
  EXPECT_EQ(at(moved, 20, 20), QColor(Qt::white));
  EXPECT_EQ(at(moved, 80, 80), QColor(0, 0, 255));
  s.model.ClearDrawings();
  EXPECT_TRUE(inkBounds(s.image()).isNull());
}

TEST(MapRenderer, TheBaseAndTheOverlayTogetherMakeTheWholePicture) {
  Scene s;
  s.addDonut(fill(kOrange, 3));
  s.model.NewDrawing(DrawingSpace::Map);
  s.model.DrawLine(0, 0, 10, 10, 2, 0xFF0000);
  const MapRenderer renderer(s.model);
  const Viewport vp{s.model.Extents(), s.model.ViewSize()};
  QImage layered(vp.size, QImage::Format_ARGB32_Premultiplied);
  layered.fill(Qt::white);
  {
    QPainter p(&layered);
    renderer.render(p, vp, RenderPass::Base);
    renderer.render(p, vp, RenderPass::Overlay);
  }
  EXPECT_EQ(layered, s.image());
}


// A line of `n` vertices wandering about `box` in steps of about `step`.
std::vector<MapPoint> wander(std::mt19937& rng, int n, const MapBox& box, double step) {
  std::uniform_real_distribution<double> u(0, 1);
  double x = box.xMin + u(rng) * box.width(), y = box.yMin + u(rng) * box.height(), heading = u(rng) * 6.28;
  std::vector<MapPoint> line;
  for (int i = 0; i < n; ++i) {
    line.push_back({x, y, {}});
    heading += (u(rng) - 0.5) * 1.2;
    x = std::clamp(x + step * std::cos(heading), box.xMin, box.xMax);
    y = std::clamp(y + step * std::sin(heading), box.yMin, box.yMax);
  }
  return line;
}

int addMemoryLayer(MapModel& model, int type, const std::vector<std::vector<MapPoint>>& shapes, const LayerStyle& style) {
  auto sf = std::make_shared<Shapefile>();
  sf->CreateNew("memory", type);
  sf->StartEditingShapes();
  for (const auto& points : shapes) {
    Shape s;
    s.points = points;
    sf->InsertShape(s, sf->NumShapes());
  }
  const int h = model.AddLayer(sf, true);
  model.SetLayerStyle(h, style);
  return h;
}

TEST(MapRenderer, ABigMapDrawnInBandsOnThreadsIsTheMapDrawnOnOneThread) {
  // 300 rows in 8 bands: lines, fills, stipples and symbols all cross the
  // bands' edges; the dotted layer over them is drawn whole.
  Scene s;
  s.model.SetViewSize({400, 300});
  s.model.SetExtents({0, 0, 40, 30});
  const MapBox box{0, 0, 40, 30};
  std::mt19937 rng(7);
  std::vector<testing::FixtureShape> fills;
  for (int i = 0; i < 40; ++i) {
    const double x = i % 8 * 5 + 0.5, y = i / 8 * 6 + 0.3;
    fills.push_back({{squareRing(x, y, x + 4, y + 4.5)}, "f", 0});
  }
  LayerStyle fillStyle = fill(kOrange, 4, 30);
  fillStyle.lineWidth = 2;
  s.addFile(SHPT_POLYGON, fills, fillStyle);
  std::vector<std::vector<MapPoint>> roads, paths;
  for (int i = 0; i < 300; ++i) roads.push_back(wander(rng, 200, box, 0.15));  // above the banded work
  addMemoryLayer(s.model, ShapePolyline, roads, {});
  LayerStyle wide;
  wide.lineColor = 0x00C000;
  wide.lineWidth = 4;
  addMemoryLayer(s.model, ShapePolyline, {wander(rng, 3000, box, 0.3)}, wide);
  std::vector<std::vector<MapPoint>> points;
  for (int i = 0; i < 150; ++i) points.push_back(wander(rng, 1, box, 0));
  LayerStyle symbols;
  symbols.point = {0xFF0000, 14, 1};
  addMemoryLayer(s.model, ShapePoint, points, symbols);
  for (int i = 0; i < 20; ++i) paths.push_back(wander(rng, 200, box, 0.15));
  LayerStyle dotted;
  dotted.lineColor = 0xFF00FF;
  dotted.lineStipple = 1;
  addMemoryLayer(s.model, ShapePolyline, paths, dotted);

  MapRenderer oneThread(s.model), fourThreads(s.model);
  oneThread.SetThreads(1);
  fourThreads.SetThreads(4);
  const QImage expected = oneThread.SnapShot(s.model.Extents(), s.model.ViewSize());
  const QImage banded = fourThreads.SnapShot(s.model.Extents(), s.model.ViewSize());
  EXPECT_GT(inkBounds(expected).height(), 290);
  int differing = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) differing += expected.pixel(x, y) != banded.pixel(x, y);
  EXPECT_EQ(differing, 0);
}

TEST(MapRenderer, ALongWideLineLooksAsTheSameLineStrokedWhole) {
  struct Case {
    int stipple;
    double width;
    const char* name;
  } cases[] = {{0, 3, "solid"}, {2, 3, "dashes"}, {1, 2, "dots"}, {3, 5, "dash-dot"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    s.model.SetViewSize({300, 300});
    s.model.SetExtents({0, 0, 30, 30});
    std::mt19937 rng(11);
    const std::vector<MapPoint> line = wander(rng, 2000, {1, 1, 29, 29}, 0.4);
    LayerStyle style;
    style.lineStipple = c.stipple;
    style.lineWidth = c.width;
    addMemoryLayer(s.model, ShapePolyline, {line}, style);
    MapRenderer renderer(s.model);
    renderer.SetThreads(1);
    const QImage drawn = renderer.SnapShot(s.model.Extents(), s.model.ViewSize());

    QImage whole(300, 300, QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::white);
    {
      QPainter p(&whole);
      p.setRenderHint(QPainter::Antialiasing);
      QPen pen(Qt::black);
      pen.setWidthF(c.width);
      pen.setStyle(c.stipple == 1 ? Qt::DotLine : c.stipple == 2 ? Qt::DashLine : c.stipple == 3 ? Qt::DashDotLine : Qt::SolidLine);
      p.setPen(pen);
      QPolygonF poly;
      const Viewport vp{s.model.Extents(), s.model.ViewSize()};
      for (const MapPoint& pt : line) poly << vp.toPixel(pt.x, pt.y);
      p.drawPolyline(poly);
    }
    int ink = 0, differing = 0;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 300; ++x) {
        const int a = qGray(whole.pixel(x, y)), b = qGray(drawn.pixel(x, y));
        ink += a < 128;
        differing += std::abs(a - b) > 96;
      }
    EXPECT_GT(ink, 5000);
    EXPECT_LT(differing, ink / 100) << differing << " of " << ink;
  }
}

}  // namespace
}  // namespace platform::map
