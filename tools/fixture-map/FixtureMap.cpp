#include "tools/fixture-map/FixtureMap.h"

#include <QDir>
#include <QStringEncoder>

#include <shapefil.h>

#include <stdexcept>

#include "platform/map/tests/ShapefileFixture.h"

namespace fixturemap {

namespace {

namespace fx = platform::map::testing;

QByteArray Cp1251(const QString& text) {
  QStringEncoder encoder("windows-1251");
  return encoder.encode(text);
}

}  // namespace

QStringList WriteFixtureMap(const QString& mapDir, const QRectF& area) {
  if (!QDir().mkpath(mapDir)) throw std::runtime_error("cannot create " + mapDir.toStdString());
  const double x0 = area.left(), x1 = area.right(), y0 = area.top(), y1 = area.bottom();
  const double xm = (x0 + x1) / 2, ym = (y0 + y1) / 2;
  const double w = area.width(), h = area.height();

  // Four districts that tile the area.
  std::vector<fx::FixtureShape> districts;
  const QStringList districtNames{QStringLiteral("Северо-западный район"), QStringLiteral("Северо-восточный район"),
                                  QStringLiteral("Юго-западный район"), QStringLiteral("Юго-восточный район")};
  const double xs[3] = {x0, xm, x1}, ys[3] = {y1, ym, y0};
  for (int i = 0; i < 4; ++i) {
    const int col = i % 2, row = i / 2;
    const double top = ys[row], bottom = ys[row + 1];
    districts.push_back({{fx::squareRing(xs[col], bottom, xs[col + 1], top)}, Cp1251(districtNames[i]), 150 + i});
  }

  // Towns: a centre and five around it.
  struct Town {
    const char16_t* name;
    double fx, fy;  // place in the area, 0..1
  };
  const Town towns[] = {{u"Центральный", 0.50, 0.50}, {u"Северный", 0.45, 0.85}, {u"Южный", 0.55, 0.15},
                        {u"Западный", 0.12, 0.48},    {u"Восточный", 0.88, 0.55}, {u"Озёрный", 0.75, 0.80}};
  std::vector<fx::FixtureShape> townPoints;
  int code = 1;
  for (const Town& t : towns)
    townPoints.push_back({{{{x0 + t.fx * w, y0 + t.fy * h}}}, Cp1251(QString::fromUtf16(t.name)), code++});

  // Roads from the centre to every other town, and a ring road.
  std::vector<fx::FixtureShape> roads;
  const double cx = x0 + towns[0].fx * w, cy = y0 + towns[0].fy * h;
  for (std::size_t i = 1; i < std::size(towns); ++i) {
    const double tx = x0 + towns[i].fx * w, ty = y0 + towns[i].fy * h;
    roads.push_back({{{{cx, cy}, {(cx + tx) / 2 + 0.03 * w, (cy + ty) / 2}, {tx, ty}}},
                     Cp1251(QStringLiteral("М-%1").arg(i)), int(i)});
  }
  fx::Coords ring;
  for (int k = 0; k <= 12; ++k) {
    const double a = 2 * M_PI * k / 12;
    ring.push_back({cx + 0.12 * w * std::cos(a), cy + 0.12 * h * std::sin(a)});
  }
  roads.push_back({{ring}, Cp1251(QStringLiteral("Кольцевая")), 99});

  // In the desk's order of names: the towns' points second, where the desk
  // looks for the layer it labels at start.
  const QString dir = QDir(mapDir).absolutePath();
  return {fx::WriteShapefile(dir, QStringLiteral("1a_distr__0150"), SHPT_POLYGON, districts, "1251"),
          fx::WriteShapefile(dir, QStringLiteral("1b_towns__0070"), SHPT_POINT, townPoints, "1251"),
          fx::WriteShapefile(dir, QStringLiteral("1c_roads__0950"), SHPT_ARC, roads, "1251")};
}

}  // namespace fixturemap
