#include "ShapefileFixture.h"

#include "platform/map/Shapefile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <algorithm>

#include <shapefil.h>

namespace platform::map {
namespace {

using testing::Coords;
using testing::FixtureShape;
using testing::ShapefileFixture;
using testing::squareRing;

QByteArray cp1251(const QString& s) {
  QStringEncoder enc("windows-1251");
  return enc.encode(s);
}

TEST(Shapefile, ReadsPointsLinesAndPolygonsWithTheirAttributes) {
  ShapefileFixture fx;
  const QString points = fx.write("points", SHPT_POINT, {{{{{10, 20}}}, "a", 1}, {{{{11, 21}}}, "b", 2}});
  const QString lines = fx.write("lines", SHPT_ARC, {{{{{0, 0}, {3, 4}}, {{10, 0}, {10, 1}, {11, 1}}}, "road", 7}});
  const QString polys = fx.write(
      "polys", SHPT_POLYGON, {{{squareRing(0, 0, 10, 10), squareRing(4, 4, 6, 6, true)}, "lake", 3}});

  Shapefile p;
  ASSERT_TRUE(p.Open(points)) << p.ErrorText().toStdString();
  EXPECT_EQ(p.ShapefileType(), SHPT_POINT);
  EXPECT_EQ(p.Filename(), points);
  ASSERT_EQ(p.NumShapes(), 2);
  EXPECT_EQ(p.QuickPoint(1, 0)->x, 11);
  EXPECT_EQ(p.QuickPoint(1, 0)->y, 21);
  EXPECT_FALSE(p.QuickPoint(1, 1));
  EXPECT_EQ(p.Extents(), (MapBox{10, 20, 11, 21}));
  EXPECT_EQ(p.CellValue(0, 1).toString(), "b");
  EXPECT_EQ(p.CellValue(1, 1).toInt(), 2);
  EXPECT_FALSE(p.CellValue(2, 1).isValid());
  EXPECT_FALSE(p.CellValue(0, 2).isValid());

  Shapefile l;
  ASSERT_TRUE(l.Open(lines));
  ASSERT_EQ(l.NumShapes(), 1);
  const Shape& road = *l.shape(0);
  EXPECT_EQ(road.partStarts, (std::vector<int>{0, 2}));
  EXPECT_DOUBLE_EQ(shapeLength(road), 5.0 + 2.0);  // the gap between parts is not road

  Shapefile g;
  ASSERT_TRUE(g.Open(polys));
  ASSERT_EQ(g.NumShapes(), 1);
  EXPECT_EQ(g.shape(0)->partStarts.size(), 2u);
  EXPECT_EQ(g.CellValue(0, 0).toString(), "lake");
}

TEST(Shapefile, ShapesWithoutPointsAreLeftOutAndTheRestKeepTheirAttributes) {
  ShapefileFixture fx;
  const QString path = fx.write("gaps", SHPT_ARC,
                                {{{{{0, 0}, {1, 1}}}, "first", 1}, {{}, "empty", 2}, {{{{5, 5}, {6, 6}}}, "third", 3}});
  Shapefile sf;
  ASSERT_TRUE(sf.Open(path)) << sf.ErrorText().toStdString();
  ASSERT_EQ(sf.NumShapes(), 2);
  EXPECT_EQ(sf.CellValue(0, 1).toString(), "third");
  EXPECT_EQ(sf.CellValue(1, 1).toInt(), 3);
  EXPECT_EQ(sf.Extents(), (MapBox{0, 0, 6, 6}));
}

TEST(Shapefile, DecodesTextsByTheCodePageOfTheTable) {
  const QString moscow = QStringLiteral("Москва");
  QStringEncoder to866("IBM866");
  ASSERT_TRUE(to866.isValid());
  const QByteArray in866 = to866.encode(moscow);
  struct Case {
    const char* codePage;  // as written: a .cpg text, or LDID/<language driver byte>
    QByteArray bytes;
    QString expected;
  } cases[] = {
      {"1251", cp1251(moscow), moscow},
      {"CP1251", cp1251(moscow), moscow},
      {"LDID/201", cp1251(moscow), moscow},
      {"LDID/38", in866, moscow},
      {"866", in866, moscow},
      {"UTF-8", moscow.toUtf8(), moscow},
      // Bytes that are not text of the page still show, as replacement characters.
      {"UTF-8", QByteArray("ab\xff\xfe"), QStringLiteral("ab\uFFFD\uFFFD")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    ShapefileFixture fx;
    const QString path = fx.write("names", SHPT_POINT, {{{{{1, 1}}}, c.bytes, 0}}, c.codePage);
    Shapefile sf;
    ASSERT_TRUE(sf.Open(path)) << sf.ErrorText().toStdString();
    EXPECT_EQ(sf.CellValue(0, 0).toString(), c.expected);
  }
}

TEST(Shapefile, ABrokenFileIsAnErrorNamingIt) {
  ShapefileFixture fx;
  const QString good = fx.write("good", SHPT_POLYGON,
                                {{{squareRing(0, 0, 1, 1)}, "a", 1}, {{squareRing(2, 2, 3, 3)}, "b", 2}});
  auto copyAs = [&](const QString& name) {
    for (const char* ext : {".shp", ".shx", ".dbf"})
      QFile::copy(fx.dir() + "/good" + ext, fx.dir() + "/" + name + ext);
    return fx.dir() + "/" + name + ".shp";
  };
  const QString truncated = copyAs("truncated");
  QFile::resize(truncated, QFileInfo(truncated).size() - 60);
  const QString garbage = copyAs("garbage");
  {
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(200, 'x'));
  }
  const QString noTable = copyAs("notable");
  QFile::remove(fx.dir() + "/notable.dbf");
  const QString shortIndex = copyAs("shortindex");
  QFile::resize(fx.dir() + "/shortindex.shx", 50);

  struct Case {
    QString path;
    QString named;
  } cases[] = {
      {fx.dir() + "/missing.shp", fx.dir() + "/missing.shp"},
      {truncated, truncated},
      {garbage, garbage},
      {noTable, fx.dir() + "/notable.dbf"},
      {shortIndex, shortIndex},
      {fx.dir() + "/good.dbf", fx.dir() + "/good.dbf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    Shapefile sf;
    EXPECT_FALSE(sf.Open(c.path));
    EXPECT_TRUE(sf.ErrorText().contains(c.named)) << sf.ErrorText().toStdString();
    EXPECT_FALSE(sf.isOpen());
    EXPECT_EQ(sf.NumShapes(), 0);
  }
  Shapefile sf;
  EXPECT_TRUE(sf.Open(good)) << sf.ErrorText().toStdString();
}

TEST(Shapefile, SelectShapesFindsWhatMeetsTheBox) {
  ShapefileFixture fx;
  const QString polys = fx.write("polys", SHPT_POLYGON,
                                 {{{squareRing(0, 0, 10, 10), squareRing(4, 4, 6, 6, true)}, "donut", 0},
                                  {{squareRing(20, 0, 22, 2)}, "far", 1}});
  const QString lines = fx.write("lines", SHPT_ARC, {{{{{0, 0}, {10, 10}}}, "diagonal", 0}});
  Shapefile g, l;
  ASSERT_TRUE(g.Open(polys));
  ASSERT_TRUE(l.Open(lines));
  struct Case {
    const Shapefile* sf;
    MapBox box;
    double tolerance;
    std::vector<int> expected;
  } cases[] = {
      {&g, {1, 1, 2, 2}, 0, {0}},           // inside the polygon, away from its edges
      {&g, {4.5, 4.5, 5.5, 5.5}, 0, {}},    // inside the hole
      {&g, {9, 1, 21, 2}, 0, {0, 1}},       // across both
      {&g, {12, 12, 13, 13}, 0, {}},        // nothing there
      {&l, {0, 8, 2, 10}, 0, {}},           // in the line's bounds but off the line
      {&l, {4, 6, 5, 7}, 0.6, {0}},         // near enough with the tolerance
      {&l, {4, 4.5, 5, 5.5}, 0, {0}},       // crossed by the line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.expected));
    EXPECT_EQ(c.sf->SelectShapes(c.box, c.tolerance), c.expected);
  }
}

TEST(Shapefile, ShapesMadeInMemoryAreEditedOnlyWhileEditing) {
  Shapefile track;
  ASSERT_TRUE(track.CreateNew("track", ShapePolyline));
  EXPECT_TRUE(track.isInMemory());
  Shape s;
  s.points = {{1, 1, "k1"}};
  EXPECT_EQ(track.InsertShape(s, 0), -1);  // not editing
  ASSERT_TRUE(track.StartEditingShapes());
  EXPECT_EQ(track.InsertShape(s, 0), 0);
  EXPECT_TRUE(track.AppendPoint(0, {4, 5, "k2"}));
  EXPECT_DOUBLE_EQ(shapeLength(*track.shape(0)), 5.0);
  EXPECT_EQ(track.Extents(), (MapBox{1, 1, 4, 5}));
  EXPECT_EQ(track.QuickPoint(0, 1)->key, "k2");
  Shape p;
  p.type = ShapePoint;
  p.points = {{0, 0, {}}};
  EXPECT_EQ(track.InsertShape(p, 1), -1);  // a point into a polyline set
  EXPECT_TRUE(track.DeleteShape(0));
  EXPECT_EQ(track.NumShapes(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(track.InsertShape(s, i), i);
  EXPECT_TRUE(track.DeleteAllShapes());
  EXPECT_EQ(track.NumShapes(), 0);
  ASSERT_TRUE(track.StopEditingShapes());
  EXPECT_EQ(track.InsertShape(s, 0), -1);
  EXPECT_FALSE(track.DeleteAllShapes()) << "not editing";

  Shapefile polygons;
  EXPECT_FALSE(polygons.CreateNew("zones", ShapePolygon));
  EXPECT_TRUE(polygons.ErrorText().contains("zones"));
}

}  // namespace
}  // namespace platform::map

namespace platform::map {
namespace {

// The shapes that meet a box, looked at one by one: what an indexed search
// must give.
std::vector<int> selectByScan(const Shapefile& sf, const MapBox& box, double tolerance) {
  std::vector<int> found;
  for (int i = 0; i < sf.NumShapes(); ++i) {
    Shapefile one;
    one.CreateNew("one", sf.ShapefileType());
    one.StartEditingShapes();
    one.InsertShape(*sf.shape(i), 0);
    if (!one.SelectShapes(box, tolerance).empty()) found.push_back(i);
  }
  return found;
}

TEST(Shapefile, ALargeSetIsSearchedThroughItsIndexWithTheSameResult) {
  // 40 x 40 short roads, one of them long and diagonal over the others.
  Shapefile roads;
  ASSERT_TRUE(roads.CreateNew("roads", ShapePolyline));
  ASSERT_TRUE(roads.StartEditingShapes());
  for (int i = 0; i < 1600; ++i) {
    Shape s;
    const double x = (i % 40) * 1.0, y = (i / 40) * 1.0;
    s.points = {{x, y, {}}, {x + 0.5, y + 0.25, {}}};
    roads.InsertShape(s, roads.NumShapes());
  }
  Shape diagonal;
  diagonal.points = {{0, 40, {}}, {40, 0, {}}};
  roads.InsertShape(diagonal, 700);
  ASSERT_GT(roads.NumShapes(), ShapeIndex::kSmallestIndexed);

  const struct {
    MapBox box;
    double tolerance;
  } cases[] = {
      {{10.1, 10.1, 10.1, 10.1}, 0},      // a click on a road
      {{10.7, 10.7, 10.7, 10.7}, 0},      // a click beside it
      {{10.7, 10.7, 10.7, 10.7}, 0.3},    // near enough with the tolerance
      {{5, 5, 12.2, 7.1}, 0},             // a box over many
      {{-5, -5, 50, 50}, 0},              // the whole set
      {{100, 100, 101, 101}, 0},          // nowhere
      {{20.7, 19.3, 20.7, 19.3}, 0.01},   // on the diagonal only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.box.xMin << "," << c.box.yMin << " tolerance " << c.tolerance);
    const std::vector<int> found = roads.SelectShapes(c.box, c.tolerance);
    EXPECT_EQ(found, selectByScan(roads, c.box, c.tolerance));
    EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
  }
  EXPECT_EQ(roads.SelectShapes({20.7, 19.3, 20.7, 19.3}, 0.01), std::vector<int>{700});

  // A shape added after a search is found by the next one.
  Shape late;
  late.points = {{60, 60, {}}, {61, 61, {}}};
  const int at = roads.InsertShape(late, roads.NumShapes());
  EXPECT_EQ(roads.SelectShapes({60.5, 60.5, 60.5, 60.5}, 0), std::vector<int>{at});
  ASSERT_TRUE(roads.AppendPoint(at, {70, 61, {}}));
  EXPECT_EQ(roads.SelectShapes({65, 61, 65, 61}, 0), std::vector<int>{at});
}

TEST(Shapefile, AShapeGetsItsOwnLineStylesBackExactly) {
  Shapefile roads;
  ASSERT_TRUE(roads.CreateNew("roads", ShapePolyline));
  ASSERT_TRUE(roads.StartEditingShapes());
  Shape s;
  s.points = {{0, 0, {}}, {1, 1, {}}};
  roads.InsertShape(s, 0);
  ASSERT_TRUE(roads.SetShapeStyle(0, 255, 3, std::nullopt));
  ASSERT_TRUE(roads.RestoreShapeLineStyle(0, std::nullopt, std::nullopt));
  EXPECT_FALSE(roads.shape(0)->lineColor) << "the layer's colour applies again";
  EXPECT_FALSE(roads.shape(0)->lineWidth);
  ASSERT_TRUE(roads.RestoreShapeLineStyle(0, 0x123456, 2));
  EXPECT_EQ(roads.shape(0)->lineColor, 0x123456u);
  EXPECT_EQ(roads.shape(0)->lineWidth, 2.0);
  EXPECT_FALSE(roads.RestoreShapeLineStyle(1, std::nullopt, std::nullopt));
}

}  // namespace
}  // namespace platform::map
