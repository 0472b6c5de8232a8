#include "ShapefileFixture.h"

#include "platform/map/MapView.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <shapefil.h>

namespace platform::map {
namespace {

using testing::ShapefileFixture;
using testing::squareRing;

// A 200 x 100 window on the box 0..20 x 0..10 (10 pixels a unit) holding
// one red square 5..15 x 2..8.
struct ViewScene {
  ShapefileFixture fx;
  MapModel model;
  MapView view{model};
  int layer = -1;
  ViewScene() {
    auto sf = std::make_shared<Shapefile>();
    EXPECT_TRUE(sf->Open(fx.write("square", SHPT_POLYGON, {{{squareRing(5, 2, 15, 8)}, "s", 0}})));
    layer = model.AddLayer(sf, true);
    LayerStyle style;
    style.fillColor = 0x0000FF;
    model.SetLayerStyle(layer, style);
    view.resize(200, 100);
    view.show();
    QCoreApplication::processEvents();
    model.SetExtents({0, 0, 20, 10});
  }
  QImage picture() { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); }
  void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), QPointF(view.mapToGlobal(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &e);
  }
  void drag(QPoint from, QPoint to) {
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(QEvent::MouseMove, to, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
  }
};

const QColor kRed(255, 0, 0), kWhite(255, 255, 255), kBlue(0, 0, 255);

TEST(MapView, ALockedMapDoesNotRepaintUntilUnlocked) {
  ViewScene s;
  EXPECT_EQ(s.picture().pixelColor(100, 50), kRed);
  s.model.LockWindow(true);
  s.model.NewDrawing(DrawingSpace::Screen);
  s.model.DrawCircle(100, 50, 10, 0xFF0000, true);
  s.model.SetLayerVisible(s.layer, false);
  EXPECT_EQ(s.picture().pixelColor(100, 50), kRed);
  EXPECT_EQ(s.picture().pixelColor(60, 50), kRed);
  s.model.LockWindow(false);
  const QImage after = s.picture();
  EXPECT_EQ(after.pixelColor(100, 50), kBlue);
  EXPECT_EQ(after.pixelColor(60, 50), kWhite);
}

TEST(MapView, TheFileLayersAreDrawnAgainOnlyWhenTheyChange) {
  ViewScene s;
  s.picture();
  const int first = s.view.baseRedraws();
  s.model.NewDrawing(DrawingSpace::Map);
  s.model.DrawLine(0, 0, 20, 10, 2, 0x00FF00);
  auto track = std::make_shared<Shapefile>();
  track->CreateNew("track", ShapePolyline);
  const int t = s.model.AddLayer(track, true);
  s.model.AddLabel(t, "x", 0, 3, 3, JustifyCentre);
  s.picture();
  s.picture();
  EXPECT_EQ(s.view.baseRedraws(), first);

  struct Change {
    const char* what;
    std::function<void()> apply;
  } changes[] = {
      {"style", [&] { LayerStyle st = *s.model.GetLayerStyle(s.layer); st.fillStipple = 2; s.model.SetLayerStyle(s.layer, st); }},
      {"extents", [&] { s.model.ZoomIn(0.2); }},
      {"visibility", [&] { s.model.SetLayerVisible(s.layer, false); }},
      {"size", [&] { s.view.resize(180, 100); QCoreApplication::processEvents(); }},
  };
  int expected = first;
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.apply();
    s.picture();
    EXPECT_EQ(s.view.baseRedraws(), ++expected);
  }
}

TEST(MapView, DraggingPansTheMapByTheDrag) {
  ViewScene s;
  s.view.SetCursorMode(CursorPan);
  s.mouse(QEvent::MouseButtonPress, {100, 50}, Qt::LeftButton);
  s.mouse(QEvent::MouseMove, {150, 50}, Qt::LeftButton);
  // During the drag the cached picture moves with the mouse.
  const QImage during = s.picture();
  EXPECT_EQ(during.pixelColor(190, 50), kRed);
  EXPECT_EQ(during.pixelColor(60, 50), kWhite);
  s.mouse(QEvent::MouseButtonRelease, {150, 50}, Qt::NoButton);
  const MapBox e = s.model.Extents();
  EXPECT_DOUBLE_EQ(e.xMin, -5);
  EXPECT_DOUBLE_EQ(e.xMax, 15);
  EXPECT_DOUBLE_EQ(e.yMin, 0);
  EXPECT_EQ(s.picture().pixelColor(190, 50), kRed);
}

TEST(MapView, BoxesOfTheSelectionAndZoomModes) {
  ViewScene s;
  int box[4] = {-1, -1, -1, -1};
  QObject::connect(&s.view, &MapView::selectBoxFinal, [&](int l, int r, int b, int t) {
    box[0] = l, box[1] = r, box[2] = b, box[3] = t;
  });
  s.view.SetCursorMode(CursorSelection);
  s.drag({120, 80}, {40, 20});  // dragged up and left
  EXPECT_EQ((std::vector<int>{box[0], box[1], box[2], box[3]}), (std::vector<int>{40, 120, 80, 20}));
  const QPointF sw = s.view.PixelToProj(box[0], box[2]);
  EXPECT_DOUBLE_EQ(sw.x(), 4);
  EXPECT_DOUBLE_EQ(sw.y(), 2);

  s.view.SetCursorMode(CursorZoomIn);
  s.drag({40, 20}, {80, 40});  // map 4..8 x 6..8: fitted to the window, 2:1
  const MapBox e = s.model.Extents();
  EXPECT_DOUBLE_EQ(e.xMin, 4);
  EXPECT_DOUBLE_EQ(e.xMax, 8);
  EXPECT_DOUBLE_EQ(e.yMin, 6);
  EXPECT_DOUBLE_EQ(e.yMax, 8);
  ASSERT_TRUE(s.model.ZoomToPrev());
  EXPECT_DOUBLE_EQ(s.model.Extents().xMax, 20);
}

}  // namespace
}  // namespace platform::map
