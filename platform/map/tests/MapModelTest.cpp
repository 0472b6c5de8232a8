#include "ShapefileFixture.h"

#include "platform/map/MapModel.h"

#include <gtest/gtest.h>

#include <shapefil.h>

#include <cmath>

namespace platform::map {
namespace {

using testing::ShapefileFixture;
using testing::squareRing;

std::shared_ptr<Shapefile> open(const QString& path) {
  auto sf = std::make_shared<Shapefile>();
  EXPECT_TRUE(sf->Open(path)) << sf->ErrorText().toStdString();
  return sf;
}

std::shared_ptr<Shapefile> inMemory(int type) {
  auto sf = std::make_shared<Shapefile>();
  EXPECT_TRUE(sf->CreateNew("memory", type));
  sf->StartEditingShapes();
  return sf;
}

void expectBoxNear(const MapBox& a, const MapBox& b) {
  const double eps = 1e-9 * std::max(1.0, std::max(std::abs(b.width()), std::abs(b.height())));
  EXPECT_NEAR(a.xMin, b.xMin, eps);
  EXPECT_NEAR(a.yMin, b.yMin, eps);
  EXPECT_NEAR(a.xMax, b.xMax, eps);
  EXPECT_NEAR(a.yMax, b.yMax, eps);
}

TEST(MapModel, LayerHandlesAreNeverReused) {
  MapModel m;
  const int a = m.AddLayer(inMemory(ShapePoint), true);
  const int b = m.AddLayer(inMemory(ShapePolyline), true);
  EXPECT_NE(a, b);
  ASSERT_TRUE(m.RemoveLayer(b));
  const int c = m.AddLayer(inMemory(ShapePoint), true);
  EXPECT_NE(c, b);
  for (int h : {a, b, c}) EXPECT_GT(h, 0) << "0 is never a layer";
  EXPECT_EQ(m.GetObject(b), nullptr);
  EXPECT_FALSE(m.SetLayerVisible(b, false));
  EXPECT_EQ(m.NumLayers(), 2);
  EXPECT_EQ(m.LayerHandle(0), a);
  EXPECT_EQ(m.LayerHandle(1), c);
  EXPECT_EQ(m.LayerHandle(2), -1);
  EXPECT_EQ(m.AddLayer(std::make_shared<Shapefile>(), true), -1);  // nothing opened

  const int d1 = m.NewDrawing(DrawingSpace::Map);
  ASSERT_TRUE(m.ClearDrawing(d1));
  EXPECT_NE(m.NewDrawing(DrawingSpace::Map), d1);
}

// A fresh map shows its first layer whole, as soon as it is added: a map
// opened from a directory is never an empty white view. Later layers and
// layers made at run time leave the view where it is.
TEST(MapModel, TheFirstLayerOfAFreshMapSetsTheViewToItsExtents) {
  ShapefileFixture fx;
  const QString world = fx.write("world", SHPT_POLYGON, {{{squareRing(-20, 30, 60, 70)}, "w", 1}});
  const QString town = fx.write("town", SHPT_POLYGON, {{{squareRing(37, 55, 38, 56)}, "t", 1}});
  MapModel m;
  m.SetViewSize({400, 200});
  int changes = 0;
  m.onExtentsChanged = [&] { ++changes; };
  m.AddLayer(inMemory(ShapePoint), true);  // run-time layers have no extents to show
  EXPECT_EQ(changes, 0);
  m.AddLayer(open(world), true);
  expectBoxNear(m.Extents(), {-20, 30, 60, 70});
  EXPECT_EQ(changes, 1);
  m.AddLayer(open(town), true);
  expectBoxNear(m.Extents(), {-20, 30, 60, 70});
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(m.ZoomToPrev()) << "the first view has nothing before it";

  // A view set before any layer stays.
  MapModel set;
  set.SetViewSize({400, 200});
  set.SetExtents({0, 0, 40, 20});
  set.AddLayer(open(world), true);
  expectBoxNear(set.Extents(), {0, 0, 40, 20});
}

TEST(MapModel, ExtentsKeepTheAspectOfTheView) {
  MapModel m;
  m.SetViewSize({200, 100});
  struct Case {
    MapBox asked, shown;
  } cases[] = {
      {{0, 0, 10, 10}, {-5, 0, 15, 10}},    // a square box in a wide view: wider
      {{0, 0, 40, 5}, {0, -7.5, 40, 12.5}},  // a flat box: taller
      {{0, 0, 20, 10}, {0, 0, 20, 10}},     // the same aspect: as asked
  };
  for (const Case& c : cases) {
    m.SetExtents(c.asked);
    expectBoxNear(m.Extents(), c.shown);
  }
  // A new window size keeps the centre and the box inside.
  m.SetViewSize({100, 100});
  expectBoxNear(m.Extents(), {0, -5, 20, 15});
}

TEST(MapModel, ZoomAndPanGoBackThroughTheHistory) {
  MapModel m;
  m.SetViewSize({400, 200});
  ShapefileFixture fx;
  const int h = m.AddLayer(open(fx.write("area", SHPT_POLYGON, {{{squareRing(10, 10, 30, 20)}, "a", 0}})), true);
  int changes = 0;
  m.onExtentsChanged = [&] { ++changes; };

  ASSERT_TRUE(m.ZoomToLayer(h));
  const MapBox whole = m.Extents();
  expectBoxNear(whole, {10, 10, 30, 20});
  m.ZoomIn(0.5);
  expectBoxNear(m.Extents(), {15, 12.5, 25, 17.5});
  m.PanPixels(40, 0);  // the picture moves right: the view goes west
  expectBoxNear(m.Extents(), {14, 12.5, 24, 17.5});
  m.ZoomOut(1.0);
  expectBoxNear(m.Extents(), {9, 10, 29, 20});
  // The layer was shown whole when it was added: zooming to it changed nothing.
  EXPECT_EQ(changes, 3);

  ASSERT_TRUE(m.ZoomToPrev());
  expectBoxNear(m.Extents(), {14, 12.5, 24, 17.5});
  ASSERT_TRUE(m.ZoomToPrev());
  ASSERT_TRUE(m.ZoomToPrev());
  expectBoxNear(m.Extents(), whole);
  EXPECT_FALSE(m.ZoomToPrev());
  expectBoxNear(m.Extents(), whole);
}

TEST(MapModel, PixelToProjAndBack) {
  MapModel m;
  m.SetViewSize({300, 150});
  m.SetExtents({30, 50, 36, 53});
  struct Case {
    double px, py, x, y;
  } cases[] = {{0, 0, 30, 53}, {300, 150, 36, 50}, {150, 75, 33, 51.5}, {50, 100, 31, 51}};
  for (const Case& c : cases) {
    const QPointF p = m.PixelToProj(c.px, c.py);
    EXPECT_NEAR(p.x(), c.x, 1e-12);
    EXPECT_NEAR(p.y(), c.y, 1e-12);
    const QPointF back = m.ProjToPixel(c.x, c.y);
    EXPECT_NEAR(back.x(), c.px, 1e-9);
    EXPECT_NEAR(back.y(), c.py, 1e-9);
  }
}

TEST(MapModel, ChangesWhileLockedAreAnnouncedOnceAtTheLastUnlock) {
  MapModel m;
  int repaints = 0;
  m.onRepaintNeeded = [&] { ++repaints; };
  const int h = m.AddLayer(inMemory(ShapePoint), true);
  EXPECT_EQ(repaints, 1);

  m.LockWindow(true);
  m.LockWindow(true);
  EXPECT_TRUE(m.IsLocked());
  m.AddLabel(h, "a", 0, 1, 1, JustifyCentre);
  m.NewDrawing(DrawingSpace::Screen);
  m.DrawLine(0, 0, 5, 5, 1, 0xFF);
  m.LockWindow(false);
  EXPECT_TRUE(m.IsLocked());
  EXPECT_EQ(repaints, 1);
  m.LockWindow(false);
  EXPECT_FALSE(m.IsLocked());
  EXPECT_EQ(repaints, 2);

  m.LockWindow(true);
  m.LockWindow(false);  // nothing changed: nothing to draw
  m.LockWindow(false);  // an unlock too many is harmless
  EXPECT_EQ(repaints, 2);
  EXPECT_FALSE(m.IsLocked());
}

TEST(MapModel, ShapesEditedInTheirShapefileAreDrawnAfterTheScopedLock) {
  MapModel m;
  int repaints = 0;
  m.onRepaintNeeded = [&] { ++repaints; };
  auto track = inMemory(ShapePolyline);
  const int h = m.AddLayer(track, true);
  ASSERT_EQ(track->InsertShape(Shape{}, 0), 0);
  repaints = 0;

  const auto appendThree = [&](bool leaveEarly) {
    MapWindowLock lock(m);
    for (int i = 0; i < 3; ++i) {
      track->AppendPoint(0, MapPoint{double(i), double(i), {}});
      EXPECT_TRUE(m.ShapesChanged(h));
      if (leaveEarly && i == 1) return;
    }
  };
  appendThree(false);
  EXPECT_EQ(repaints, 1) << "three edits, one repaint";
  EXPECT_FALSE(m.IsLocked());
  appendThree(true);
  EXPECT_EQ(repaints, 2);
  EXPECT_FALSE(m.IsLocked()) << "a scope left early unlocks too";

  EXPECT_TRUE(m.ShapesChanged(h));
  EXPECT_EQ(repaints, 3) << "unlocked: at once";
  EXPECT_FALSE(m.ShapesChanged(h + 1));
  EXPECT_EQ(repaints, 3);
}

TEST(MapModel, TheStateTextReadBackGivesTheSameMap) {
  ShapefileFixture fx;
  const QString regions = fx.write("регионы", SHPT_POLYGON, {{{squareRing(0, 0, 10, 10)}, "a", 0}});
  const QString roads = fx.write("roads|{x}", SHPT_ARC, {{{{{0, 0}, {5, 5}}}, "r", 0}});

  MapModel before;
  before.SetViewSize({640, 480});
  const int r = before.AddLayer(open(regions), true);
  const int d = before.AddLayer(open(roads), false);
  before.AddLayer(inMemory(ShapePoint), true);  // made at run time: not kept
  LayerStyle style;
  style.fillColor = 0x123456;
  style.fillStipple = 3;
  style.fillTransparency = 25;
  style.lineWidth = 2.5;
  before.SetLayerStyle(r, style);
  before.SetLayerName(d, "дороги; главные");
  before.SetLayerLabelsVisible(d, false);
  before.SetLayerFont(d, {"DejaVu Sans", 11});
  before.SetExtents({1.25, 2.5, 7.125, 6.0625});
  before.SetZoomPercent(0.1);
  before.SetCursorMode(2);
  const QString state = before.MapState();

  // The text carries what a reader of it relies on: the layer count as the
  // tenth value and the first layer's path right after its marker.
  ASSERT_TRUE(state.startsWith("&MAP&{"));
  const QStringList values = state.mid(6, state.indexOf("}&LAYER&") - 6).split(';');
  ASSERT_GE(values.size(), 10);
  EXPECT_EQ(values[9], "2");
  EXPECT_EQ(state.mid(state.indexOf("&LAYER&") + 8, regions.size()), regions);

  MapModel after;
  after.SetViewSize({640, 480});
  const int old = after.AddLayer(open(roads), true);
  ASSERT_TRUE(after.SetMapState(state)) << after.ErrorText().toStdString();
  EXPECT_EQ(after.GetObject(old), nullptr);  // replaced by the state's layers
  ASSERT_EQ(after.NumLayers(), 2);
  expectBoxNear(after.Extents(), before.Extents());
  EXPECT_EQ(after.ZoomPercent(), 0.1);
  EXPECT_EQ(after.CursorMode(), 2);
  for (int pos = 0; pos < 2; ++pos) {
    const MapLayer& a = *after.layer(after.LayerHandle(pos));
    const MapLayer& b = *before.layer(before.LayerHandle(pos));
    EXPECT_EQ(a.shapefile->Filename(), b.shapefile->Filename());
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.visible, b.visible);
    EXPECT_EQ(a.labelsVisible, b.labelsVisible);
    EXPECT_EQ(a.font, b.font);
    EXPECT_EQ(a.style, b.style);
  }
  EXPECT_EQ(after.MapState(), state);
}

TEST(MapModel, ABrokenStateLeavesTheMapAsItWas) {
  ShapefileFixture fx;
  const QString roads = fx.write("roads", SHPT_ARC, {{{{{0, 0}, {5, 5}}}, "r", 0}});
  MapModel source;
  source.SetViewSize({100, 100});
  source.AddLayer(open(roads), true);
  source.SetExtents({0, 0, 5, 5});
  const QString good = source.MapState();
  QString missing = good;
  missing.replace(roads, fx.dir() + "/gone.shp");

  struct Case {
    QString state, errorNames;
  } cases[] = {
      {missing, fx.dir() + "/gone.shp"},
      {"", "markers"},
      {"&MAP&{1;2;x;4;5;6;7;8;9;1}&LAYER&{}", "view values"},
      {QString(good).replace(";1}&LAYER&", ";3}&LAYER&"), "3 layers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state.toStdString());
    MapModel m;
    m.SetViewSize({100, 100});
    const int h = m.AddLayer(open(roads), true);
    m.SetExtents({1, 1, 2, 2});
    EXPECT_FALSE(m.SetMapState(c.state));
    EXPECT_TRUE(m.ErrorText().contains(c.errorNames)) << m.ErrorText().toStdString();
    EXPECT_NE(m.GetObject(h), nullptr);
    expectBoxNear(m.Extents(), {1, 1, 2, 2});
  }
}

}  // namespace
}  // namespace platform::map
