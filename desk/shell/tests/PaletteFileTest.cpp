// Palette lines and files: splitting, the lines that are skipped, styling the
// base layers by the shape type a line names, and a written palette that
// styles a fresh map as the saved one was.
#include <QFile>

#include "desk/shell/BaseMap.h"
#include "desk/shell/LayerTypes.h"
#include "desk/shell/PaletteFile.h"
#include "desk/shell/tests/BaseMapFixture.h"

namespace desk::testing {
namespace {

namespace map = platform::map;

TEST(PaletteLineSplit, FieldsAndCounts) {
  struct Case {
    const char* line;
    int count;
    QStringList fields;
  } cases[] = {
      {"0240,5,255,1,4", 5, {"0240", "5", "255", "1", "4"}},
      {"0240,5,255,1,4\r\n", 5, {"0240", "5", "255", "1", "4"}},
      {"0240,5,255,1,4,", 5, {"0240", "5", "255", "1", "4", ""}},
      {"\"0240\",\"5\",255,\"1\",4", 5, {"0240", "5", "255", "1", "4"}},
      {"0240,5\rtrailing,1", 2, {"0240", "5"}},
      {"", 0, {""}},
      {",", 1, {"", ""}},
      {"0240", 1, {"0240"}},
  };
  for (const Case& c : cases) {
    QStringList fields{"left", "from", "before", "x", "y", "z", "w"};
    EXPECT_EQ(ParseLayerAttributes(c.line, fields), c.count) << c.line;
    EXPECT_EQ(fields, c.fields) << c.line;
  }
  // Twenty fields are the most a line holds.
  QStringList fields;
  const QString twenty = "0240" + QString(",1").repeated(19);
  EXPECT_EQ(ParseLayerAttributes(twenty, fields), 20);
  EXPECT_EQ(ParseLayerAttributes(twenty + ",1", fields), 0);
}

TEST(PaletteLineRead, GoodAndSkippedLines) {
  struct Case {
    const char* line;
    std::optional<PaletteLine> expected;
  } cases[] = {
      {"0240,5,13495537,0,0", PaletteLine{"0240", 5, 13495537, 0, 0}},
      {"0070,1,8421631,5,1,extra,fields", PaletteLine{"0070", 1, 8421631, 5, 1}},
      {"\"0900\",3,\"4210816\",0,1", PaletteLine{"0900", 3, 4210816, 0, 1}},
      {"0400, 3 ,255 ,0, 2", PaletteLine{"0400", 3, 255, 0, 2}},
      {"0400,3,255,0", std::nullopt},               // too few numbers
      {"0400,3,255,0,", std::nullopt},
      {"0400,3,255", std::nullopt},
      {"0400", std::nullopt},
      {"", std::nullopt},
      {",3,255,0,2", std::nullopt},                  // no code
      {"0400,3,red,0,2", std::nullopt},              // not a number
      {"0400,3,255,0x1,2", std::nullopt},
      {"0400,3,255,0,2,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1", std::nullopt},  // 21 fields
      {"0400,3,99999999999,0,2", PaletteLine{"0400", 3, 0xFFFFFF, 0, 2}},
      {"0400,3,-5,0,2", PaletteLine{"0400", 3, 0, 0, 2}},
  };
  for (const Case& c : cases) {
    const std::optional<PaletteLine> got = ReadPaletteLine(c.line);
    const std::string why = c.line;
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << why;
    if (got) {
      EXPECT_EQ(*got, *c.expected) << why;
    }
  }
}

TEST(LayerTypeTable, DefaultLinesCodesAndGroups) {
  EXPECT_EQ(DefaultLayerAttributes("0610"), "0610,5,4351271,1,0");
  EXPECT_EQ(DefaultLayerAttributes("0070"), "0070,1,8421631,5,1");
  EXPECT_EQ(DefaultLayerAttributes("0950"), "0950,3,4210816,0,2");
  EXPECT_EQ(DefaultLayerAttributes("0241"), "");
  EXPECT_EQ(DefaultLayerAttributes(""), "");
  const QStringList palette = DefaultPalette();
  ASSERT_EQ(palette.size(), 23);
  EXPECT_EQ(palette.front(), "0050,5,13495537,0,0");
  for (int i = 0; i < 23; ++i) {
    EXPECT_EQ(ReadPaletteLine(palette[i])->code, QLatin1String(kLayerTypes[i].code));
    if (i > 0) {
      EXPECT_LT(QString(kLayerTypes[i - 1].code), QString(kLayerTypes[i].code));
    }
  }

  EXPECT_EQ(LayerCode("3_region__0900_roads.shp"), "0900");
  EXPECT_EQ(LayerCode("short_0240"), "");
  EXPECT_EQ(LayerCode("12345678901"), "1");
  struct Group {
    const char* code;
    ScaleGroup group;
  } groups[] = {{"0500", ScaleGroup::City},   {"0899", ScaleGroup::City},  {"0800", ScaleGroup::None},
                {"0499", ScaleGroup::None},   {"0900", ScaleGroup::Region}, {"0200", ScaleGroup::Region},
                {"0240", ScaleGroup::None},   {"05a0", ScaleGroup::None},  {"", ScaleGroup::None},
                {"-500", ScaleGroup::None}};
  for (const Group& g : groups) EXPECT_EQ(ScaleGroupOf(g.code), g.group) << g.code;
}

class PaletteOnMap : public MapDirFixture {
 protected:
  // A base layer of every shape the palette styles.
  int LoadFour(map::MapModel& m) {
    Layer("1_x_______0240_rivers", map::ShapePolygon);
    Layer("1_x_______0540_blocks", map::ShapePolygon);
    Layer("1_x_______0900_roads", map::ShapePolyline);
    Layer("1_x_______0070_capitals", map::ShapePoint);
    BaseMap base(m, [](const QString&) {});
    return base.LoadMapLayers(Dir());
  }
  static map::LayerStyle StyleAt(const map::MapModel& m, int position) {
    return *m.GetLayerStyle(m.LayerHandle(position));
  }
};

// Each line stands alone: the short 0540 line is skipped and its layer keeps
// its style, not the numbers of the line before; the 0240 line of type 3
// restyles the polygon layer's outline, not its fill; the first good line of
// a code wins; values past what the map draws are clamped.
TEST_F(PaletteOnMap, EachLineStylesItsLayersByTheShapeTypeItNames) {
  map::MapModel m;
  ASSERT_EQ(LoadFour(m), 4);
  const map::LayerStyle untouched = StyleAt(m, 1);
  const QStringList lines{
      "0240,3,255,1,4,7,7,7",
      "",
      "0540,5,65280",
      "0900,3,bad,0,1",
      "0900,3,16711680,9,250",
      "0900,3,255,1,1",
      "0070,8,33023,0,12",
      "9999,5,1,1,1",
  };
  EXPECT_EQ(ApplyPalette(m, m.NumLayers(), lines), 3);
  // Sorted: 0070 capitals, 0240 rivers, 0540 blocks, 0900 roads.
  const map::LayerStyle capitals = StyleAt(m, 0), rivers = StyleAt(m, 1), blocks = StyleAt(m, 2),
                        roads = StyleAt(m, 3);
  EXPECT_EQ(rivers.lineColor, 255u);
  EXPECT_EQ(rivers.lineStipple, 1);
  EXPECT_EQ(rivers.lineWidth, 4);
  EXPECT_EQ(rivers.fillColor, untouched.fillColor);
  EXPECT_EQ(blocks, untouched);
  EXPECT_EQ(roads.lineColor, 16711680u);
  EXPECT_EQ(roads.lineStipple, 3);
  EXPECT_EQ(roads.lineWidth, 100);
  EXPECT_EQ(capitals.point, (map::PointStyle{33023, 1, 7}));
}

TEST_F(PaletteOnMap, LayersPastTheBaseCountAreNotStyled) {
  map::MapModel m;
  ASSERT_EQ(LoadFour(m), 4);
  const map::LayerStyle before = StyleAt(m, 3);
  ApplyPalette(m, 3, {"0900,3,255,2,2"});
  EXPECT_EQ(StyleAt(m, 3), before);
}

// What the map shows is saved in table order with CR LF lines, missing types
// by their default line, and the file styles a fresh map the same way.
TEST_F(PaletteOnMap, ASavedPaletteStylesAFreshMapAlike) {
  map::MapModel m;
  ASSERT_EQ(LoadFour(m), 4);
  ApplyPalette(m, 4, {"0240,5,1234567,3,40", "0540,5,7654321,4,55", "0900,3,4242,2,6", "0070,1,99,12,3"});
  const QStringList saved = PaletteOfMap(m, 4);
  ASSERT_EQ(saved.size(), 23);
  EXPECT_EQ(saved[6], "0240,5,1234567,3,40");
  EXPECT_EQ(saved[1], "0070,1,99,12,3");
  EXPECT_EQ(saved[14], "0610,5,4351271,1,0");  // no such layer: its default line

  const QString path = Dir() + "saved.pl";
  ASSERT_TRUE(WritePaletteFile(path, saved));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  EXPECT_TRUE(bytes.startsWith("0050,5,13495537,0,0\r\n0070,1,99,12,3\r\n")) << bytes.left(60).toStdString();
  EXPECT_EQ(bytes.count("\r\n"), 23);
  EXPECT_EQ(bytes.count("\n"), 23);

  map::MapModel fresh;
  BaseMap base(fresh, [](const QString&) {});
  ASSERT_EQ(base.LoadMapLayers(Dir()), 4);
  ASSERT_TRUE(base.ApplyPaletteFile(path));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(StyleAt(fresh, i), StyleAt(m, i)) << i;
  EXPECT_EQ(PaletteOfMap(fresh, 4), saved);
}

TEST_F(PaletteOnMap, AReadOnlyPaletteIsOverwrittenAndAMissingOneIsNoPalette) {
  const QString path = Dir() + "locked.pl";
  ASSERT_TRUE(WritePaletteFile(path, {"0240,5,1,0,0"}));
  ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner));
  ASSERT_TRUE(WritePaletteFile(path, DefaultPalette()));
  EXPECT_EQ(*ReadPaletteFile(path), DefaultPalette());
  QString error;
  EXPECT_FALSE(ReadPaletteFile(Dir() + "none.pl", &error).has_value());
  EXPECT_FALSE(error.isEmpty());
  map::MapModel m;
  BaseMap base(m, [](const QString&) {});
  EXPECT_FALSE(base.ApplyPaletteFile(Dir() + "none.pl"));
}

}  // namespace
}  // namespace desk::testing
