// The abonent layers, the object labels and the map navigation over a map
// model of generated shapefiles, without a window.
#include <gtest/gtest.h>

#include <QDir>

#include <cmath>

#include "desk/processing/protocol/Geodesic.h"
#include "desk/shell/AbonentMapLayers.h"
#include "desk/shell/MapNavigation.h"
#include "desk/shell/ObjectLabels.h"
#include "desk/shell/TimeBase.h"
#include "desk/shell/tests/BaseMapFixture.h"
#include "platform/map/MapModel.h"

namespace desk::testing {
namespace {

namespace map = platform::map;
using mapfx::FixtureShape;

const QString kA = "+380501111111";
const QString kB = "+380502222222";

// A map of base layers written with shapelib, then the abonent layers.
class MapLogic : public MapDirFixture {
 protected:
  MapLogic() { fx.nameInField1 = true; }
  void AddBase(const QString& name, int type, const std::vector<FixtureShape>& shapes) {
    auto sf = std::make_shared<map::Shapefile>();
    ASSERT_TRUE(sf->Open(fx.write(name, type, shapes))) << sf->ErrorText().toStdString();
    model.AddLayer(sf, true);
    base = model.NumLayers();
  }
  // A point with its key in the abonent's point layer.
  void AddPoint(const QString& phone, double x, double y, const QString& key) {
    map::Shapefile* sf = model.GetObject(layers.FindAbonentLayer(phone, map::ShapePoint));
    ASSERT_NE(sf, nullptr);
    map::Shape s;
    s.points = {{x, y, key}};
    sf->InsertShape(s, sf->NumShapes());
  }
  QStringList Labels(int handle) const {
    QStringList out;
    for (const map::MapLabel& l : model.layer(handle)->labels) out << l.text;
    return out;
  }

  map::MapModel model;
  int base = 0;
  AbonentStyles styles;
  QStringList status;
  std::map<QString, AbonentInfo> users{{kA, {"Truck 7", "night shift"}}};
  AbonentMapLayers layers{model, styles, [this] { return base; }, [this](const QString& t) { status << t; }};
  ObjectLabels labels{model, [this] { return base; }, [this](const QString& phone) -> std::optional<AbonentInfo> {
                        const auto it = users.find(phone);
                        if (it == users.end()) return std::nullopt;
                        return it->second;
                      }};
};

TEST_F(MapLogic, AnAbonentGetsAHiddenTrackAndAVisiblePointLayerInItsStyles) {
  AddBase("1_x_______0050_countries", map::ShapePolygon, {{{mapfx::squareRing(0, 0, 10, 10)}, "Land", 1}});
  const int points = layers.CreateAbonentLayers(kA);
  ASSERT_GT(points, 0);
  const int track = layers.FindAbonentLayer(kA, map::ShapePolyline);
  ASSERT_GT(track, 0);
  EXPECT_EQ(layers.FindAbonentLayer(kA, map::ShapePoint), points);
  EXPECT_EQ(model.LayerPosition(track), 1) << "behind the base layers";
  EXPECT_FALSE(model.LayerVisible(track)) << "the track shows only when the route item asks";
  EXPECT_TRUE(model.LayerVisible(points));
  EXPECT_EQ(model.LayerName(track), kA);
  EXPECT_EQ(model.GetObject(points)->Filename(), kA);
  EXPECT_EQ(model.GetLayerStyle(track)->lineColor, styles.track.color);
  EXPECT_EQ(model.GetLayerStyle(track)->lineWidth, styles.track.width);
  EXPECT_EQ(model.GetLayerStyle(points)->point, styles.point);
  EXPECT_EQ(model.GetLayerFont(points), (map::LayerFont{"Arial", 8}));
  EXPECT_TRUE(model.GetObject(points)->isEditing());
  EXPECT_TRUE(status.isEmpty());

  EXPECT_EQ(layers.FindAbonentLayer(kB, map::ShapePoint), 0);
  EXPECT_EQ(status, QStringList{"Не найден слой абонента !!!"});
}

TEST_F(MapLogic, OnAnEmptyMapTheFirstTrackLayerIsStillFound) {
  layers.CreateAbonentLayers(kA);
  EXPECT_NE(layers.FindAbonentLayer(kA, map::ShapePolyline), 0);
  EXPECT_TRUE(status.isEmpty());
}

TEST_F(MapLogic, LayersAreMadeOnceAndRemovedByTheirOwnHandles) {
  AddBase("1_x_______0050_countries", map::ShapePolygon, {{{mapfx::squareRing(0, 0, 10, 10)}, "Land", 1}});
  layers.CreateAllAbonentLayers({kA, kB});
  EXPECT_EQ(model.NumLayers(), base + 4);
  layers.EnsureAbonentLayers(kA);
  EXPECT_EQ(model.NumLayers(), base + 4) << "an abonent with layers gets no second pair";

  layers.MoveAbonentLayers(kA, "+380503333333");
  EXPECT_NE(layers.FindAbonentLayer("+380503333333", map::ShapePoint), 0);
  layers.RemoveAbonentLayers(kB);
  EXPECT_EQ(model.NumLayers(), base + 2);
  // At close every layer made goes, whatever rows the table still has.
  status.clear();
  layers.RemoveAllAbonentLayers();
  EXPECT_EQ(model.NumLayers(), base);
  EXPECT_TRUE(status.isEmpty()) << status.join("; ").toStdString();
  EXPECT_FALSE(model.IsLocked());
}

TEST_F(MapLogic, PointLabelsInTheirThreeModes) {
  layers.CreateAbonentLayers(kA);
  layers.CreateAbonentLayers(kB);
  model.SetViewSize({200, 200});
  model.SetExtents({0, 0, 20, 20});
  // A two-character head, the date and time, a blank and one more character.
  AddPoint(kA, 5, 5, "1,01/02/07 10:11:12 X");
  AddPoint(kB, 6, 6, "2,03/04/07 01:02:03");
  AddPoint(kB, 50, 50, "2,out of view");
  const int pointsA = layers.FindAbonentLayer(kA, map::ShapePoint);
  const int pointsB = layers.FindAbonentLayer(kB, map::ShapePoint);
  const struct {
    int mode;
    QString a, b;
  } cases[] = {
      {LabelDateTime, "01/02/07 10:11:12", "03/04/07 01:02:03"},
      {LabelShort, "01/02/07 10:11:12 X", "03/04/07 01:02:03"},
      // The abonent without a row gets its phone only.
      {LabelFull, "01/02/07 10:11:12 X  " + kA + "  Truck 7 night shift", "03/04/07 01:02:03  " + kB + "  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    labels.ShowAbonentLabels(c.mode);
    EXPECT_EQ(Labels(pointsA), QStringList{c.a});
    EXPECT_EQ(Labels(pointsB), QStringList{c.b}) << "labels of an earlier item are cleared first";
  }
  labels.ClearAbonentLabels();
  EXPECT_TRUE(Labels(pointsA).isEmpty());
  EXPECT_FALSE(model.IsLocked());
}

TEST_F(MapLogic, CapitalsAreLabelledFromTheLayerOfTheirCode) {
  AddBase("1_x_______0050_countries", map::ShapePolygon, {{{mapfx::squareRing(0, 0, 10, 10)}, "Land", 1}});
  AddBase("1_x_______0060_extra", map::ShapePoint, {{{{{1, 1}}}, "Not a capital", 1}});
  AddBase("1_x_______0070_capitals", map::ShapePoint, {{{{{2, 2}}}, "Kyiv", 1}, {{{{3, 3}}}, "Minsk", 1}});
  ASSERT_TRUE(labels.ShowCapitalLabels());
  EXPECT_EQ(Labels(model.LayerHandle(2)), QStringList({"Kyiv", "Minsk"}));
  EXPECT_TRUE(Labels(model.LayerHandle(1)).isEmpty());
  EXPECT_EQ(labels.object_info.LevelNames[1], "Kyiv, Minsk");
  EXPECT_EQ(model.layer(model.LayerHandle(2))->labels[0].justification, map::JustifyLeft);
}

// Roads meeting at the origin: the names in the order of the selection.
class ClickReport : public MapLogic {
 protected:
  void SetUp() override {
    AddBase("0_x_______0050_world", map::ShapePolygon, {{{mapfx::squareRing(-50, -50, 50, 50)}, "World", 1}});
    AddBase("1_x_______0050_countries", map::ShapePolygon, {{{mapfx::squareRing(-20, -20, 20, 20)}, "Land", 1}});
    AddBase("3_x_______0900_roads", map::ShapePolyline,
            {{{{{0, 0}, {10, 0}}}, "Main", 1},
             {{{{0, 0}, {0, 10}}}, "Main", 1},
             {{{{0, 0}, {-10, 0}}}, "Oak", 1},
             {{{{0, 0}, {0, -10}}}, "Main", 1},
             {{{{0, 0}, {5, 5}}}, "0", 1},
             {{{{0, 0}, {-5, 5}}}, "", 1},
             {{{{30, 30}, {31, 31}}}, "Far", 1}});
    roads = model.LayerHandle(2);
    layers.CreateAbonentLayers(kA);
    AddPoint(kA, 0.1, 0.1, "1,01/02/07 10:11:12 X");
  }
  int roads = 0;
};

TEST_F(ClickReport, NamesByLevelAdjacentSameNamesOnceLevelZeroNever) {
  const ObjectLabels::ClickReport r = labels.PropertiesClick(0, 0, 10, false);
  EXPECT_EQ(r.status, "Land, Main, Oak, Main");
  EXPECT_FALSE(r.status.contains("World"));
  EXPECT_EQ(r.hint, "01/02/07 10:11:12 X  " + kA + "  Truck 7 night shift");
  EXPECT_FALSE(model.IsLocked());

  const ObjectLabels::ClickReport none = labels.PropertiesClick(45, 45, 10, false);
  EXPECT_EQ(none.status, "Нет отмеченных объектов на карте...");
  EXPECT_EQ(none.hint, "");
}

TEST_F(ClickReport, RoadsAreMeasuredInGeodesicKilometresAndOnlyTheMostDetailedLevelSaysSo) {
  const ObjectLabels::ClickReport r = labels.PropertiesClick(5, 0, 1, true);
  // Along the equator a geodesic is the equator: 5 degrees of the WGS-84 radius.
  const double km = 6378.137 * 5 * M_PI / 180;
  EXPECT_NEAR(protocol::GeodesicKm(0, 0, 0, 5), km, 1e-6);
  EXPECT_EQ(r.status, "Land, Main дорога (" + QString::number(2 * km, 'f', 3) + "км)");
  EXPECT_EQ(model.GetObject(roads)->shape(0)->lineColor, 255u);
  EXPECT_EQ(model.GetObject(roads)->shape(0)->lineWidth, 3.0);
}

TEST_F(ClickReport, ARoadClickedTwiceIsUnmarkedToWhatItHadBeforeTheFirstClick) {
  map::Shapefile* sf = model.GetObject(roads);
  model.SetShapeLineColor(roads, 2, 0x00FF00);
  model.SetShapeLineWidth(roads, 2, 2.6);
  for (int click = 0; click < 2; ++click) {
    labels.PropertiesClick(0, 0, 1, true);
    EXPECT_EQ(labels.object_info.MarkedCount, 4) << "four roads meet there, each marked once";
    EXPECT_EQ(sf->shape(2)->lineColor, 255u);
  }
  labels.PropertiesClick(45, 45, 1, true);
  EXPECT_EQ(labels.object_info.MarkedCount, 0);
  EXPECT_FALSE(sf->shape(0)->lineColor) << "the layer's colour applies again";
  EXPECT_FALSE(sf->shape(0)->lineWidth);
  EXPECT_EQ(sf->shape(2)->lineColor, 0x00FF00u);
  EXPECT_EQ(sf->shape(2)->lineWidth, 2.0) << "the whole part of the width";
}

TEST_F(MapLogic, AClickOverMoreRoadsThanTheMarksHoldStillNamesThemAll) {
  std::vector<FixtureShape> roads;
  QStringList names;
  for (int i = 0; i < ObjectLabels::kMarkedRoads + 4; ++i) {
    const QByteArray name = "R" + QByteArray::number(i);
    roads.push_back({{{{0, 0}, {std::cos(i * 0.3), std::sin(i * 0.3)}}}, name, 1});
    names << QString::fromLatin1(name) + " (" +
                 QString::number(protocol::GeodesicKm(0, 0, std::sin(i * 0.3), std::cos(i * 0.3)), 'f', 3) + "км)";
  }
  AddBase("2_x_______0100_tracks", map::ShapePolyline, roads);
  const ObjectLabels::ClickReport r = labels.PropertiesClick(0, 0, 1, true);
  EXPECT_EQ(r.status, names.join(", "));
  EXPECT_EQ(labels.object_info.MarkedCount, ObjectLabels::kMarkedRoads);
  // The next click gives every marked road its style back.
  labels.PropertiesClick(5, 5, 1, true);
  for (int i = 0; i < model.GetObject(model.LayerHandle(0))->NumShapes(); ++i)
    EXPECT_FALSE(model.GetObject(model.LayerHandle(0))->shape(i)->lineColor) << i;
}

TEST(MousePosition, TheStatusTextOfAPoint) {
  EXPECT_EQ(MousePositionText(50.45, 30.5234), "Latitude: 50.45  Longitude: 30.5234");
  EXPECT_EQ(MousePositionText(-0.1, 1.0 / 3), "Latitude: -0.1  Longitude: 0.333333333333333");
}

class Navigation : public ::testing::Test {
 protected:
  Navigation() {
    model.SetViewSize({200, 100});
    model.SetExtents({0, 0, 20, 10});
  }
  map::MapModel model;
  ManualTimeBase time;
  QStringList status;
  int firstBase = 0;
  MapNavigation nav{model, time, [this](const QString& t) { status << t; }, [this] { return firstBase; }};
};

TEST_F(Navigation, ModeItemsSetTheModeAndTheCursor) {
  const struct {
    void (MapNavigation::*item)();
    int mode, cursor;
  } cases[] = {
      {&MapNavigation::GuideMapBtnClick, 4, 4},
      {&MapNavigation::MoveMapBtnClick, 2, 0},
      {&MapNavigation::ZoomInMapBtnClick, 0, 0},
      {&MapNavigation::ZoomOutMapBtnClick, 1, 0},
  };
  for (const auto& c : cases) {
    (nav.*c.item)();
    EXPECT_EQ(model.CursorMode(), c.mode);
    EXPECT_EQ(model.MapCursor(), c.cursor);
  }
}

TEST_F(Navigation, CtrlHoldsThePropertiesModeAndAutoRepeatDoesNotStoreItAgain) {
  nav.MoveMapBtnClick();
  nav.CtrlDown();
  nav.CtrlDown();  // auto-repeat
  EXPECT_EQ(model.CursorMode(), 4);
  EXPECT_EQ(model.MapCursor(), 4);
  nav.CtrlUp();
  EXPECT_EQ(model.CursorMode(), 2);
  EXPECT_EQ(model.MapCursor(), 0);

  // Ctrl+F1 .. F4: the mode chosen with Ctrl held stays after its release.
  nav.CtrlDown();
  nav.ZoomOutMapBtnClick();
  nav.CtrlUp();
  EXPECT_EQ(model.CursorMode(), 1);
  nav.CtrlDown();
  nav.GuideMapBtnClick();
  nav.CtrlUp();
  EXPECT_EQ(model.CursorMode(), 4);
  EXPECT_EQ(model.MapCursor(), 4);
}

TEST_F(Navigation, TheZoneComesFromTheDraggedBoxAlsoAfterCtrlWasHeld) {
  nav.MoveMapBtnClick();
  nav.SetBoundsZoneBtnClick();
  EXPECT_EQ(model.CursorMode(), 3);
  nav.CtrlDown();
  nav.CtrlUp();
  EXPECT_EQ(model.CursorMode(), 3) << "back in the selection mode";
  // 10 map units per 100 pixels: (left, bottom) and (right, top).
  ASSERT_TRUE(nav.MapWinGISSelectBoxFinal(50, 150, 80, 20));
  EXPECT_DOUBLE_EQ(nav.ZoneLongitude1(), 5);
  EXPECT_DOUBLE_EQ(nav.ZoneLatitude1(), 2);
  EXPECT_DOUBLE_EQ(nav.ZoneLongitude2(), 15);
  EXPECT_DOUBLE_EQ(nav.ZoneLatitude2(), 8);
  EXPECT_EQ(status.last(), "Зона контроля определена");
  ASSERT_EQ(model.drawings().size(), 1u);
  const map::MapDrawing& d = model.drawings()[0];
  EXPECT_EQ(d.space, map::DrawingSpace::Map);
  ASSERT_EQ(d.lines.size(), 4u);
  EXPECT_EQ(d.lines[0].color, 255u);
  EXPECT_EQ(d.lines[0].width, 2.0);
  EXPECT_EQ(d.lines[0].x1, 5);
  EXPECT_EQ(d.lines[0].y2, 8);
  // The zone with 5 % margins, fitted to the window.
  const map::MapBox e = model.Extents();
  EXPECT_NEAR(e.yMin, 2 - 0.3, 1e-9);
  EXPECT_NEAR(e.yMax, 8 + 0.3, 1e-9);
  EXPECT_LE(e.xMin, 5 - 0.5);
  EXPECT_GE(e.xMax, 15 + 0.5);
}

TEST_F(Navigation, ABoxOutsideTheSelectionModeIsIgnored) {
  nav.MoveMapBtnClick();
  EXPECT_FALSE(nav.MapWinGISSelectBoxFinal(50, 150, 80, 20));
  EXPECT_FALSE(nav.ZoneDefined());
  EXPECT_EQ(model.CursorMode(), 2);
  EXPECT_TRUE(model.drawings().empty());
}

TEST_F(Navigation, AnUndefinedZoneIsToldAndChangesNothing) {
  for (const auto& zone : {std::array<double, 4>{0, 0, 0, 0}, std::array<double, 4>{1, 5, 2, 5},
                           std::array<double, 4>{1, 5, 1, 6}}) {
    nav.SetZone(zone[0], zone[1], zone[2], zone[3]);
    const map::MapBox before = model.Extents();
    nav.ViewBoundsZoneBtnClick();
    EXPECT_EQ(status.last(), "Зона контроля не определена !!!");
    EXPECT_EQ(model.Extents(), before);
    EXPECT_TRUE(model.drawings().empty());
  }
}

TEST_F(Navigation, TheZoneTimerClearsOnlyTheZonesDrawing) {
  model.NewDrawing(map::DrawingSpace::Map);
  model.DrawCircle(1, 1, 3, 0xFF, true);
  const int other = model.drawings().back().handle;
  nav.SetZone(2, 5, 8, 15);
  nav.ViewBoundsZoneBtnClick();
  EXPECT_EQ(model.drawings().size(), 2u);
  time.AdvanceMs(MapNavigation::kZoneShownMs - 1);
  EXPECT_EQ(model.drawings().size(), 2u);
  time.AdvanceMs(1);
  ASSERT_EQ(model.drawings().size(), 1u);
  EXPECT_EQ(model.drawings()[0].handle, other);
  EXPECT_EQ(nav.ZoneDrawing(), -1);
}

TEST_F(Navigation, WheelZoomAllAndBack) {
  const double width = model.Extents().width();
  nav.FormMouseWheelUp();
  EXPECT_GT(model.Extents().width(), width) << "the wheel rolled up zooms out";
  nav.FormMouseWheelDown();
  nav.FormMouseWheelDown();
  EXPECT_LT(model.Extents().width(), width);

  auto sf = std::make_shared<map::Shapefile>();
  sf->CreateNew("base", map::ShapePoint);
  sf->StartEditingShapes();
  map::Shape a, b;
  a.points = {{100, 100, {}}};
  b.points = {{140, 120, {}}};
  sf->InsertShape(a, 0);
  sf->InsertShape(b, 1);
  firstBase = model.AddLayer(sf, true);
  const map::MapBox before = model.Extents();
  nav.AllMapBtnClick();
  EXPECT_TRUE(model.Extents().contains(140, 120));
  nav.BackZoomBtnClick();
  EXPECT_EQ(model.Extents(), before);
}

}  // namespace
}  // namespace desk::testing
