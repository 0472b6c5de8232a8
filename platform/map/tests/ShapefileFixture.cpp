#include "ShapefileFixture.h"

#include <QFile>

#include <shapefil.h>

#include <stdexcept>

namespace platform::map::testing {

ShapefileFixture::ShapefileFixture() {
  if (!dir_.isValid()) throw std::runtime_error("no temporary folder");
}

QString ShapefileFixture::write(const QString& name, int shapeType, const std::vector<FixtureShape>& shapes,
                                const char* codePage) const {
  return WriteShapefile(dir_.path(), name, shapeType, shapes, codePage, nameInField1);
}

QString WriteShapefile(const QString& dir, const QString& name, int shapeType, const std::vector<FixtureShape>& shapes,
                       const char* codePage, bool nameInField1) {
  const QString base = dir + QLatin1Char('/') + name;
  const QByteArray nativeBase = QFile::encodeName(base);
  SHPHandle shp = SHPCreate(nativeBase.constData(), shapeType);
  DBFHandle dbf = DBFCreateEx((nativeBase + ".dbf").constData(), codePage);
  if (!shp || !dbf) throw std::runtime_error("shapelib cannot create " + nativeBase.toStdString());
  const int nameField = nameInField1 ? 1 : 0, codeField = 1 - nameField;
  if (nameInField1) DBFAddField(dbf, "CODE", FTInteger, 6, 0);
  DBFAddField(dbf, "NAME", FTString, 40, 0);
  if (!nameInField1) DBFAddField(dbf, "CODE", FTInteger, 6, 0);
  for (const FixtureShape& s : shapes) {
    std::vector<double> xs, ys;
    std::vector<int> starts;
    for (const Coords& part : s.parts) {
      starts.push_back(int(xs.size()));
      for (auto [x, y] : part) {
        xs.push_back(x);
        ys.push_back(y);
      }
    }
    const bool partless = shapeType == SHPT_POINT || shapeType == SHPT_MULTIPOINT;
    SHPObject* obj = SHPCreateObject(shapeType, -1, partless ? 0 : int(starts.size()), starts.data(), nullptr,
                                     int(xs.size()), xs.data(), ys.data(), nullptr, nullptr);
    const int id = SHPWriteObject(shp, -1, obj);
    SHPDestroyObject(obj);
    DBFWriteStringAttribute(dbf, id, nameField, s.name.constData());
    DBFWriteIntegerAttribute(dbf, id, codeField, s.code);
  }
  SHPClose(shp);
  DBFClose(dbf);
  return base + QStringLiteral(".shp");
}

Coords squareRing(double xMin, double yMin, double xMax, double yMax, bool hole) {
  Coords cw{{xMin, yMin}, {xMin, yMax}, {xMax, yMax}, {xMax, yMin}, {xMin, yMin}};
  if (hole) return Coords(cw.rbegin(), cw.rend());
  return cw;
}

}  // namespace platform::map::testing
