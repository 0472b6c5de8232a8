// A drawn track as the operator sees it: a small base map in a map window,
// two abonents' points with their labels, grabbed under the offscreen platform.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <shapefil.h>

#include "desk/processing/data/tests/ProcessFixture.h"
#include "desk/processing/tracks/GpsTrackHandlers.h"
#include "desk/processing/tracks/tests/TrackFixture.h"
#include "desk/shell/TimeBase.h"
#include "platform/map/MapView.h"
#include "platform/map/tests/ShapefileFixture.h"

namespace desk {
namespace {

namespace map = platform::map;
namespace mapfx = platform::map::testing;

// Pixels near `colour` (each channel within `tolerance`).
int PixelsNear(const QImage& image, QColor colour, int tolerance) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      n += std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
           std::abs(c.blue() - colour.blue()) <= tolerance;
    }
  return n;
}

int Units(double degrees) { return int(std::lround(degrees * 600000)); }

TEST(TrackView, ADrawnTrackWithItsLabelsOnTheMap) {
  mapfx::ShapefileFixture fx;
  testing::HostStub host;
  ManualTimeBase time;
  GpsTrackHandlers gps(host, time, QTimeZone("Europe/Moscow"));

  // Land, a river and two roads around 55.75 N 37.61 E.
  const auto addFile = [&](const QString& name, int type, const std::vector<mapfx::FixtureShape>& shapes,
                           map::LayerStyle style) {
    auto sf = std::make_shared<map::Shapefile>();
    ASSERT_TRUE(sf->Open(fx.write(name, type, shapes))) << sf->ErrorText().toStdString();
    host.map.SetLayerStyle(host.map.AddLayer(sf, true), style);
  };
  map::LayerStyle land;
  land.fillColor = 0xD8ECDC;
  land.lineColor = 0x90B090;
  addFile("0050land", SHPT_POLYGON, {{{mapfx::squareRing(37.50, 55.70, 37.75, 55.82)}, "land", 1}}, land);
  map::LayerStyle river;
  river.lineColor = 0xE0A060;
  river.lineWidth = 4;
  addFile("1100river", SHPT_ARC, {{{{{37.50, 55.738}, {37.58, 55.745}, {37.62, 55.741}, {37.75, 55.748}}}, "river", 1}},
          river);
  map::LayerStyle roads;
  roads.lineColor = 0x909090;
  roads.lineWidth = 2;
  addFile("2090roads", SHPT_ARC,
          {{{{{37.55, 55.755}, {37.70, 55.757}}}, "road 1", 1}, {{{{37.605, 55.70}, {37.61, 55.82}}}, "road 2", 1}},
          roads);
  const testing::AbonentLayers a = testing::AddAbonentLayers(host.map, QStringLiteral("+79001112233"), host.styles);
  const testing::AbonentLayers b = testing::AddAbonentLayers(host.map, QStringLiteral("+79004445566"), host.styles);
  // The route item of the abonent window shows the tracks.
  host.map.SetLayerVisible(a.track, true);
  host.map.SetLayerVisible(b.track, true);

  map::MapView view(host.map);
  view.resize(720, 420);
  view.show();
  QCoreApplication::processEvents();

  host.setting.Set_Object_Label = true;
  host.setting.Centred_Scale = 150;
  const QDateTime start(QDate(2007, 5, 12), QTime(10, 30), QTimeZone::utc());
  std::vector<testing::MinuteUnits> stop{{Units(55.7442), Units(37.6280)}};
  EXPECT_EQ(gps.DecodeGpsBlock(QStringLiteral("+79004445566"), testing::GpsBlockText(start, 60, stop, 0, 1), true), 1);
  std::vector<testing::MinuteUnits> route;
  for (int i = 0; i < 6; ++i) route.push_back({Units(55.7480 + 0.0035 * i), Units(37.5850 + 0.0045 * i)});
  EXPECT_EQ(gps.DecodeGpsBlock(QStringLiteral("+79001112233"), testing::GpsBlockText(start, 30, route, 0, 3)), 3);
  EXPECT_EQ(gps.DecodeGpsBlock(QStringLiteral("+79001112233"),
                               testing::GpsBlockText(start.addSecs(90), 30, route, 3, 3)), 3);
  view.repaint();

  const QImage picture = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QString dir = qEnvironmentVariable("QUILLMAR_GRAB_DIR", QDir::tempPath());
  EXPECT_TRUE(picture.save(dir + QStringLiteral("/tracks-map.png")));
  EXPECT_GT(PixelsNear(picture, QColor(255, 255, 0), 40), 120) << "the yellow track";
  EXPECT_GT(PixelsNear(picture, QColor(255, 0, 0), 40), 40) << "the red last points";
  EXPECT_GT(PixelsNear(picture, QColor(0, 255, 255), 40), 60) << "the cyan points";
  EXPECT_GT(PixelsNear(picture, QColor(0, 0, 128), 40), 60) << "dark blue time labels";
  EXPECT_GT(PixelsNear(picture, QColor(128, 0, 128), 40), 30) << "purple stop labels";
}

}  // namespace
}  // namespace desk
