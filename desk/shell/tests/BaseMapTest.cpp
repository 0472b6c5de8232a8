// The base map of a map directory: which files are layers and in what order,
// the saved state that is used or refused, and the scale groups.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "desk/shell/BaseMap.h"
#include "desk/shell/PaletteFile.h"
#include "desk/shell/tests/BaseMapFixture.h"

namespace desk::testing {
namespace {

namespace map = platform::map;

class BaseMapDir : public MapDirFixture {
 protected:
  BaseMap& Base() {
    if (!base) base = std::make_unique<BaseMap>(m, [this](const QString& t) { statuses << t; });
    return *base;
  }
  // Points the view at a square of `width` degrees.
  void View(double width) { m.SetExtents({30, 50, 30 + width, 50 + width}); }
  bool Visible(int position) const { return m.LayerVisible(m.LayerHandle(position)); }

  map::MapModel m;
  std::unique_ptr<BaseMap> base;
  QStringList statuses;
};

// Every *.shp in any letter case, sorted by name without regard to case;
// other files and directories are no layers.
TEST_F(BaseMapDir, LayersAreTheShapefilesOfTheDirectoryInNameOrder) {
  Layer("c_city____0540_blocks", map::ShapePolygon, true);
  Layer("a_region__0900_roads", map::ShapePolyline);
  Layer("B_country_0240_rivers", map::ShapePolygon, true);
  Layer("b_country_0070_capitals", map::ShapePoint);
  Layer("short", map::ShapePoint);
  WriteFile("notes.shpx", "x");
  WriteFile("layers_attribute.pl", "0540,5,255,2,30\r\n");
  ASSERT_TRUE(QDir(Dir()).mkdir("folder.shp"));

  EXPECT_EQ(MapLayerFiles(Dir()), QStringList({"a_region__0900_roads.shp", "b_country_0070_capitals.shp",
                                               "B_country_0240_rivers.SHP", "c_city____0540_blocks.SHP",
                                               "short.shp"}));
  EXPECT_EQ(Base().LoadMapLayers(Dir()), 5);
  EXPECT_EQ(Base().Count(), 5);
  EXPECT_EQ(LayerNames(m), MapLayerFiles(Dir()));
  EXPECT_TRUE(statuses.isEmpty()) << statuses.join("; ").toStdString();
  QStringList types;
  for (int i = 0; i < m.NumLayers(); ++i) types << QString::number(m.GetObject(m.LayerHandle(i))->ShapefileType());
  EXPECT_EQ(types, QStringList({"3", "1", "5", "5", "1"}));
  // The directory's default palette styled its 0540 layer.
  EXPECT_EQ(m.GetLayerStyle(m.LayerHandle(3))->fillColor, 255u);
  EXPECT_EQ(m.GetLayerStyle(m.LayerHandle(3))->fillTransparency, 30);

  // Where Debian's GDAL tools are installed they confirm the fixtures.
  const QString ogrinfo = QStandardPaths::findExecutable("ogrinfo");
  if (!ogrinfo.isEmpty()) {
    QProcess p;
    p.start(ogrinfo, {"-so", "-al", Dir() + "a_region__0900_roads.shp"});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(p.readAllStandardOutput().contains("Line String"));
  }
}

TEST_F(BaseMapDir, AnUnreadableLayerIsToldAndTheOthersStillLoad) {
  Layer("1_x_______0240_rivers", map::ShapePolygon);
  WriteFile("0_x_______0900_broken.shp", "not a shapefile");
  EXPECT_EQ(Base().LoadMapLayers(Dir()), 1);
  EXPECT_EQ(statuses, QStringList({"Ошибка чтения слоя карты 0_x_______0900_broken.shp !!!"}));
}

TEST_F(BaseMapDir, AnEmptyDirectoryIsAnEmptyMapAndSaysSo) {
  Base().Open(Dir(), QString());
  EXPECT_EQ(Base().Count(), 0);
  EXPECT_EQ(m.NumLayers(), 0);
  EXPECT_EQ(statuses, QStringList({"В директории отсутствуют слои карты !!!"}));
}

// A saved state is used only when it names exactly the directory's files,
// each one there; then it brings its own styles and the palette is not
// applied. Any other state loads the directory afresh with the palette.
TEST_F(BaseMapDir, TheSavedStateIsUsedOnlyForTheFilesOfThisDirectory) {
  Layer("1_x_______0240_rivers", map::ShapePolygon);
  Layer("1_x_______0900_roads", map::ShapePolyline);
  WriteFile("layers_attribute.pl", "0240,5,111,0,0\r\n");

  map::MapModel saved;
  BaseMap first(saved, [](const QString&) {});
  ASSERT_EQ(first.LoadMapLayers(Dir()), 2);
  SetLayerStyle(saved, saved.LayerHandle(0), {"0240", 5, 222, 0, 0});
  const QString state = saved.MapState();

  // The same files in another directory.
  mapfx::ShapefileFixture elsewhere;
  for (const QString& name : MapLayerFiles(Dir()))
    for (const char* ext : {".shp", ".shx", ".dbf"}) {
      const QString stem = QFileInfo(name).completeBaseName();
      ASSERT_TRUE(QFile::copy(Dir() + stem + ext, elsewhere.dir() + "/" + stem + ext));
    }
  QString foreign = state;
  foreign.replace(fx.dir(), elsewhere.dir());
  ASSERT_NE(foreign, state);
  QString outside = state;
  outside.replace(fx.dir() + "/1_x", fx.dir() + "/sub/../1_x");  // one path is dressed up, still inside

  struct Case {
    const char* name;
    QString text;
    bool usable;
  } cases[] = {
      {"as saved", state, true},
      {"path with ..", outside, true},
      {"another directory", foreign, false},
      {"empty", QString(), false},
      {"no markers", "garbage", false},
      {"zero layers", QString(state).replace(QRegularExpression(";2\\}&LAYER&"), ";0}&LAYER&"), false},
      {"eleven values", QString(state).replace("}&LAYER&", ";1}&LAYER&"), false},
      {"one layer fewer", QString(state).replace(QRegularExpression(";2\\}&LAYER&"), ";1}&LAYER&"), false},
      {"count not a number", QString(state).replace(QRegularExpression(";2\\}&LAYER&"), ";x}&LAYER&"), false},
  };
  ASSERT_TRUE(QDir(Dir()).mkdir("sub"));
  for (const Case& c : cases) EXPECT_EQ(MapStateUsable(c.text, Dir()), c.usable) << c.name;

  {
    map::MapModel restored;
    BaseMap b(restored, [](const QString&) {});
    b.Open(Dir(), state);
    EXPECT_EQ(b.Count(), 2);
    EXPECT_EQ(restored.GetLayerStyle(restored.LayerHandle(0))->fillColor, 222u);  // the state's, not the palette's
  }
  {
    map::MapModel fresh;
    BaseMap b(fresh, [](const QString&) {});
    b.Open(Dir(), foreign);
    EXPECT_EQ(b.Count(), 2);
    EXPECT_EQ(LayerNames(fresh), MapLayerFiles(Dir()));
    EXPECT_TRUE(fresh.GetObject(fresh.LayerHandle(0))->Filename().startsWith(fx.dir()));
    EXPECT_EQ(fresh.GetLayerStyle(fresh.LayerHandle(0))->fillColor, 111u);
  }

  // A file added or removed since makes the state unusable.
  Layer("1_x_______0540_blocks", map::ShapePolygon);
  EXPECT_FALSE(MapStateUsable(state, Dir()));
  ASSERT_TRUE(QFile::remove(Dir() + "1_x_______0540_blocks.shp"));
  EXPECT_TRUE(MapStateUsable(state, Dir()));
  ASSERT_TRUE(QFile::remove(Dir() + "1_x_______0900_roads.shp"));
  WriteFile("1_x_______0950_other.shp", "x");
  EXPECT_FALSE(MapStateUsable(state, Dir()));
}

// City layers (0540) show below 0.5 degrees of width, region layers (0900)
// below 3; others (0240) are never switched; a group is switched only when
// the width crosses its threshold.
TEST_F(BaseMapDir, ScaleGroupsSwitchAtTheirWidths) {
  Layer("1_x_______0240_rivers", map::ShapePolygon);
  Layer("1_x_______0540_blocks", map::ShapePolygon);
  Layer("1_x_______0900_roads", map::ShapePolyline);
  m.SetViewSize(QSize(400, 400));
  View(2.0);
  m.onExtentsChanged = [this] { Base().MapWinGISExtentsChanged(); };
  Base().Open(Dir(), QString());
  ASSERT_EQ(Base().Count(), 3);

  struct Step {
    double width;
    bool rivers, blocks, roads;
  } steps[] = {{2.0, true, false, true},  {0.4, true, true, true},   {5.0, true, false, false},
               {3.0, true, false, false}, {2.99, true, false, true}, {0.5, true, false, true},
               {0.49, true, true, true},  {0.6, true, false, true}};
  for (const Step& s : steps) {
    View(s.width);
    EXPECT_EQ(Visible(0), s.rivers) << s.width;
    EXPECT_EQ(Visible(1), s.blocks) << s.width;
    EXPECT_EQ(Visible(2), s.roads) << s.width;
  }

  // The operator's own choice lasts until the next crossing.
  m.SetLayerVisible(m.LayerHandle(1), true);
  m.SetLayerVisible(m.LayerHandle(2), false);
  View(1.5);
  EXPECT_TRUE(Visible(1));
  EXPECT_FALSE(Visible(2));
  View(0.3);
  View(4.0);
  EXPECT_FALSE(Visible(1));
  EXPECT_FALSE(Visible(2));
  View(2.0);
  EXPECT_TRUE(Visible(2));
}

}  // namespace
}  // namespace desk::testing
