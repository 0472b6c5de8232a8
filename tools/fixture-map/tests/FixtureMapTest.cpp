// The generated base map as the desk opens it: every file a layer of the
// type its name says, with that type's shape, over the fleet's area, its
// names readable in the table's code page.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "desk/shell/BaseMap.h"
#include "desk/shell/LayerTypes.h"
#include "platform/map/MapModel.h"
#include "tools/fixture-map/FixtureMap.h"
#include "tools/unit-sim/Fleet.h"

namespace {

namespace map = platform::map;

TEST(FixtureMap, EveryLayerIsOfTheTypeItsNameSaysAndTheDeskLoadsThemAll) {
  QTemporaryDir dir;
  const QStringList files = fixturemap::WriteFixtureMap(dir.path() + "/MAP");
  ASSERT_EQ(files.size(), 3);
  map::MapModel model;
  QStringList statuses;
  desk::BaseMap base(model, [&](const QString& t) { statuses << t; });
  EXPECT_EQ(base.LoadMapLayers(dir.path() + "/MAP/"), 3);
  EXPECT_TRUE(statuses.isEmpty()) << statuses.join(" | ").toStdString();
  QStringList codes;
  for (int i = 0; i < model.NumLayers(); ++i) {
    const map::Shapefile* shp = model.GetObject(model.LayerHandle(i));
    const QString code = desk::LayerCode(QFileInfo(shp->Filename()).fileName());
    const desk::LayerType* type = desk::FindLayerType(code);
    ASSERT_NE(type, nullptr) << shp->Filename().toStdString();
    EXPECT_EQ(shp->ShapefileType(), type->shapeType) << code.toStdString();
    EXPECT_GT(shp->NumShapes(), 0) << code.toStdString();
    codes << code;
  }
  // The desk labels the layer at position 1 when a "0070" layer is there;
  // the districts lie under the towns and roads.
  EXPECT_EQ(codes, QStringList({"0150", "0070", "0950"}));
}

TEST(FixtureMap, TheDistrictsCoverEveryStartOfTheFleetAndNamesAreReadBack) {
  QTemporaryDir dir;
  const QStringList files = fixturemap::WriteFixtureMap(dir.path());
  map::Shapefile districts;
  ASSERT_TRUE(districts.Open(files.first()));
  const map::MapBox box = districts.Extents();
  unitsim::Fleet fleet(40, 20261226);
  for (int i = 0; i < fleet.size(); ++i) {
    const unitsim::TrackPoint& p = fleet.unit(i).position();
    EXPECT_GE(p.longitude, box.xMin + 0.5) << i;
    EXPECT_LE(p.longitude, box.xMax - 0.5) << i;
    EXPECT_GE(p.latitude, box.yMin + 0.5) << i;
    EXPECT_LE(p.latitude, box.yMax - 0.5) << i;
  }
  map::Shapefile capitals;
  ASSERT_TRUE(capitals.Open(files[1]));
  int nameField = -1;
  for (int f = 0; f < capitals.NumFields(); ++f)
    if (capitals.FieldName(f) == "NAME") nameField = f;
  ASSERT_GE(nameField, 0);
  EXPECT_EQ(capitals.CellValue(nameField, 0).toString(), QStringLiteral("Центральный"));
}

}  // namespace
