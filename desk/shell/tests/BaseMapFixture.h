#pragma once

// Map directories of generated shapefiles for the base map's tests.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/map/MapModel.h"
#include "platform/map/tests/ShapefileFixture.h"

namespace desk::testing {

namespace mapfx = platform::map::testing;

class MapDirFixture : public ::testing::Test {
 protected:
  QString Dir() const { return fx.dir() + "/"; }

  // A layer file of one shape of `shapeType` over (0,0)-(10,10); with
  // upper set the three files' extensions are in capitals.
  QString Layer(const QString& base, int shapeType, bool upper = false) {
    std::vector<mapfx::FixtureShape> shapes;
    if (shapeType == platform::map::ShapePoint)
      shapes.push_back({{{{5, 5}}}, "p", 1});
    else if (shapeType == platform::map::ShapePolyline)
      shapes.push_back({{{{0, 0}, {10, 10}}}, "l", 1});
    else
      shapes.push_back({{mapfx::squareRing(0, 0, 10, 10)}, "a", 1});
    const QString shp = fx.write(base, shapeType, shapes);
    if (!upper) return shp;
    const QString stem = fx.dir() + "/" + base;
    for (const char* e : {"shp", "shx", "dbf"})
      EXPECT_TRUE(QFile::rename(stem + "." + e, stem + "." + QString(e).toUpper()));
    return stem + ".SHP";
  }

  void WriteFile(const QString& name, const QByteArray& bytes) {
    QFile f(fx.dir() + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  // Names and codes of the map's layers, in its order.
  static QStringList LayerNames(const platform::map::MapModel& map) {
    QStringList names;
    for (int i = 0; i < map.NumLayers(); ++i)
      names << QFileInfo(map.GetObject(map.LayerHandle(i))->Filename()).fileName();
    return names;
  }

  mapfx::ShapefileFixture fx;
};

}  // namespace desk::testing
