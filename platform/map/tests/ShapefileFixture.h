#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <vector>

namespace platform::map::testing {

// A ring or a line: x, y pairs.
using Coords = std::vector<std::pair<double, double>>;

struct FixtureShape {
  std::vector<Coords> parts;  // one part of one point for a point shape; no part: a shape without points
  QByteArray name;            // raw bytes of the attribute NAME, in the table's code page
  int code = 0;               // attribute CODE
};

// Writes <dir>/<name>.shp/.shx/.dbf of `shapeType` with shapelib's own
// writer, attributes NAME and CODE; `codePage` goes to the DBF as shapelib
// takes it ("1251" writes a .cpg, "LDID/38" the language driver byte, empty:
// neither). With `nameInField1` CODE is field 0 and NAME field 1, as map
// layers whose name follows an identifier have them. Returns the .shp path;
// throws std::runtime_error.
QString WriteShapefile(const QString& dir, const QString& name, int shapeType,
                       const std::vector<FixtureShape>& shapes, const char* codePage = nullptr,
                       bool nameInField1 = false);

// Writes shapefiles with shapelib's own writer into a temporary folder.
class ShapefileFixture {
 public:
  ShapefileFixture();
  QString dir() const { return dir_.path(); }
  // WriteShapefile into the fixture's folder.
  QString write(const QString& name, int shapeType, const std::vector<FixtureShape>& shapes,
                const char* codePage = nullptr) const;

  // NAME in field 1 (WriteShapefile).
  bool nameInField1 = false;

 private:
  QTemporaryDir dir_;
};

// A square ring, clockwise (an outer ring); `hole` gives it anticlockwise.
Coords squareRing(double xMin, double yMin, double xMax, double yMax, bool hole = false);

}  // namespace platform::map::testing
