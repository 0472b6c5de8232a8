// GPS blocks drawn into the abonents' layers: keys, styles, labels, the
// running track length, centring and its delay, and the dispatch around it.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cmath>
#include <numbers>

#include "desk/processing/data/tests/ProcessFixture.h"
#include "desk/processing/dispatch/DispatchTexts.h"
#include "desk/processing/protocol/tests/ProtocolTestValues.h"  // readable texts in failures
#include "desk/processing/tracks/GpsTrackHandlers.h"
#include "desk/processing/tracks/NmeaRelay.h"
#include "desk/processing/tracks/TrackTexts.h"
#include "desk/processing/tracks/tests/TrackFixture.h"
#include "desk/shell/TimeBase.h"

using namespace Qt::StringLiterals;

namespace desk {
namespace {

using platform::map::MapBox;
using platform::map::Shapefile;
using testing::AbonentLayers;
using testing::AddAbonentLayers;
using testing::HostStub;

const QString kA = u"+79001112233"_s;
const QString kB = u"+79004445566"_s;
const QString kNoLayer = u"Не найден слой абонента !!!"_s;

// 12 May 2007, 10:30:00 UTC, every 30 s: 5545.1299 N 03736.5611 E, then
// 5545.1234 N 03736.5678 E.
const QString kTwoPoints = u"120507103000030" u"55451299N037365611E" u"34N78E"_s;

struct RecordingRelay final : NmeaRelay {
  void RelayPoint(const QString& phone, const protocol::GpsPoint& p) override {
    relayed << u"%1 %2 %3%4 %5%6"_s.arg(phone, p.localTime.toString(u"HH:mm:ss"_s), p.latitudeText,
                                          p.latitudeHemisphere, p.longitudeText, p.longitudeHemisphere);
  }
  QStringList relayed;
};

// Two abonents with their layers, the desk in Moscow (UTC+4 in May 2007).
struct Scene {
  Scene() {
    a = AddAbonentLayers(host.map, kA, host.styles);
    b = AddAbonentLayers(host.map, kB, host.styles);
  }
  const Shapefile& Points(const AbonentLayers& l) const { return *host.map.GetObject(l.points); }
  const Shapefile& Track(const AbonentLayers& l) const { return *host.map.GetObject(l.track); }
  QStringList Keys(const AbonentLayers& l) const {
    QStringList keys;
    for (int i = 0; i < Points(l).NumShapes(); ++i) keys << Points(l).shape(i)->points.at(0).key;
    return keys;
  }
  int Vertices(const AbonentLayers& l) const {
    return Track(l).NumShapes() == 0 ? 0 : int(Track(l).shape(0)->points.size());
  }

  HostStub host;
  ManualTimeBase time;
  RecordingRelay relay;
  GpsTrackHandlers gps{host, time, QTimeZone("Europe/Moscow"), &relay};
  AbonentLayers a, b;
};

// Kilometres between two close points on the WGS-84 ellipsoid, from the
// radii of curvature at their mean latitude (good to a millimetre over
// tens of metres).
double NearbyKm(double lat1, double lon1, double lat2, double lon2) {
  const double a = 6378.137, f = 1 / 298.257223563, e2 = f * (2 - f);
  const double rad = std::numbers::pi / 180, phi = (lat1 + lat2) / 2 * rad;
  const double w = 1 - e2 * std::sin(phi) * std::sin(phi);
  const double m = a * (1 - e2) / std::pow(w, 1.5), n = a / std::sqrt(w);
  return std::hypot(m * (lat2 - lat1) * rad, n * std::cos(phi) * (lon2 - lon1) * rad);
}

// Along the equator the geodesic is the arc of the equatorial radius.
const double kEquatorStepKm = 6378.137 * std::numbers::pi / 180 / 60 / 10000;  // a ten-thousandth of a minute
// Points along the equator, as ten-thousandths of a minute east of 0.
QString EquatorBlock(const QString& header, const QList<int>& units) {
  QString text = header;
  for (const int u : units) text += u"00000000N00000%1E"_s.arg(u, 4, 10, QChar(u'0'));
  return text;
}

TEST(Tracks, TheTwoPointBlockIsDrawnWithItsKeysTheLastPointStyleAndTheCentre) {
  Scene s;
  EXPECT_EQ(s.gps.DecodeGpsBlock(kA, kTwoPoints), 2);

  const double lat1 = 55 + 45.1299 / 60, lon1 = 37 + 36.5611 / 60;
  const double lat2 = 55 + 45.1234 / 60, lon2 = 37 + 36.5678 / 60;
  const double km = NearbyKm(lat1, lon1, lat2, lon2);
  EXPECT_EQ(s.Keys(s.a), (QStringList{u"0,12/05/07 14:30:00 0.0км/ч 0.000км"_s,
                                       u"2,12/05/07 14:30:30 %1км/ч %2км"_s.arg(QString::number(km / 30 * 3600, 'f', 1),
                                                                               QString::number(km, 'f', 3))}));
  EXPECT_NEAR(s.gps.Tracks().TrackLengthKm(kA), km, 1e-6);

  const Shapefile& points = s.Points(s.a);
  EXPECT_FALSE(points.shape(0)->pointStyle.has_value());
  EXPECT_EQ(points.shape(1)->pointStyle, s.host.styles.lastPoint);
  EXPECT_DOUBLE_EQ(points.shape(1)->points[0].x, lon2);
  EXPECT_DOUBLE_EQ(points.shape(1)->points[0].y, lat2);

  ASSERT_EQ(s.Track(s.a).NumShapes(), 1) << "one polyline, the whole track";
  const auto& vertices = s.Track(s.a).shape(0)->points;
  ASSERT_EQ(vertices.size(), 2u);
  EXPECT_DOUBLE_EQ(vertices[0].x, lon1);
  EXPECT_DOUBLE_EQ(vertices[1].y, lat2);
  EXPECT_TRUE(vertices[1].key.isEmpty());
  EXPECT_EQ(s.Vertices(s.b), 0) << "the other abonent's track is untouched";

  // Centred on every point; the last box is 100 % x 0.0002 degrees about it.
  ASSERT_EQ(s.host.zooms.size(), 2u);
  const MapBox last = s.host.zooms.back();
  EXPECT_DOUBLE_EQ(last.xMin, lon2 - 0.02);
  EXPECT_DOUBLE_EQ(last.yMin, lat2 - 0.02);
  EXPECT_DOUBLE_EQ(last.xMax, lon2 + 0.02);
  EXPECT_DOUBLE_EQ(last.yMax, lat2 + 0.02);
  EXPECT_TRUE(s.host.map.layer(s.a.points)->labels.empty()) << "object labels are off";
  EXPECT_TRUE(s.host.statuses.isEmpty());
  EXPECT_FALSE(s.host.map.IsLocked());
}

TEST(Tracks, BlocksAtTheEdges) {
  const QString lat = QString::fromUtf16(protocol::kGpsLatitudeErrorText);
  const QString lon = QString::fromUtf16(protocol::kGpsLongitudeErrorText);
  const struct {
    const char* name;
    QString block;
    int result;
    QStringList keys;
    QStringList statuses;
  } cases[] = {
      {"no date: 1 January 2000, in local time", u"000000103000030" u"55451299N037365611E"_s, 1,
       {u"2,01/01/00 13:30:00 0.0км/ч 0.000км"_s}, {}},
      {"no points: nothing drawn, counted as one", u"120507103000030"_s, 1, {}, {}},
      {"nine latitude digits", u"120507103000030" u"554512990N037365611E"_s, 0, {}, {lat}},
      {"a later point cut short: nothing of the block is drawn", kTwoPoints.chopped(1), 0, {}, {lon}},
      {"the same place twice", u"120507103000030" u"55451299N037365611E" u"NE"_s, 2,
       {u"0,12/05/07 14:30:00 0.0км/ч 0.000км"_s, u"2,12/05/07 14:30:30 0.0км/ч 0.000км"_s}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    EXPECT_EQ(s.gps.DecodeGpsBlock(kA, c.block), c.result);
    EXPECT_EQ(s.Keys(s.a), c.keys);
    EXPECT_EQ(s.Vertices(s.a), c.keys.size());
    EXPECT_EQ(s.host.zooms.size(), std::size_t(c.keys.size()));
    EXPECT_EQ(s.host.statuses, c.statuses);
  }
}

TEST(Tracks, OnlyTheEndCoordinateKeepsOnePointAndTheTrackGoesOnFromIt) {
  Scene s;
  s.host.setting.Only_End_Coordinate = true;
  const QString header = u"010124120000060"_s;
  EXPECT_EQ(s.gps.DecodeGpsBlock(kA, EquatorBlock(header, {0, 10, 20, 30, 40})), 5);
  EXPECT_EQ(s.Keys(s.a), (QStringList{u"2,01/01/24 15:04:00 0.0км/ч 0.000км"_s}));
  EXPECT_EQ(s.Points(s.a).shape(0)->pointStyle, s.host.styles.lastPoint);
  EXPECT_EQ(s.Vertices(s.a), 1);
  EXPECT_EQ(s.host.zooms.size(), 5u) << "centred on every point, drawn or not";

  // The next block's end is measured from the last point drawn, in place and time.
  EXPECT_EQ(s.gps.DecodeGpsBlock(kA, EquatorBlock(u"010124121000060"_s, {100, 200, 1040})), 3);
  const double km = 1000 * kEquatorStepKm;
  const double kmh = km / (8 * 60) * 3600;  // from 12:04 to 12:12 UTC
  EXPECT_EQ(s.Keys(s.a), (QStringList{u"2,01/01/24 15:12:00 %1км/ч %2км"_s.arg(QString::number(kmh, 'f', 1),
                                                                              QString::number(km, 'f', 3))}));
  EXPECT_EQ(s.Vertices(s.a), 2);
  EXPECT_NEAR(s.gps.Tracks().TrackLengthKm(kA), km, 1e-7);
}

TEST(Tracks, SpeedsAndTheRunningLengthAlongTheEquator) {
  Scene s;
  // 60 s apart: 100, 0, 200 units, then the next block 5 min after the last.
  EXPECT_EQ(s.gps.DecodeGpsBlock(kA, EquatorBlock(u"010124120000060"_s, {0, 100, 100, 300})), 4);
  EXPECT_EQ(s.gps.DecodeGpsBlock(kB, EquatorBlock(u"010124120100060"_s, {9000})), 1);
  EXPECT_EQ(s.gps.DecodeGpsBlock(kA, EquatorBlock(u"010124120800060"_s, {600})), 1);
  const auto key = [](int mode, const QString& time, double units, double seconds) {
    const double km = units * kEquatorStepKm;
    return u"%1,01/01/24 %2 %3км/ч %4км"_s.arg(mode).arg(time, QString::number(seconds ? km / seconds * 3600 : 0, 'f', 1),
                                                       QString::number(km, 'f', 3));
  };
  EXPECT_EQ(s.Keys(s.a), (QStringList{key(0, u"15:00:00"_s, 0, 0), key(1, u"15:01:00"_s, 100, 60),
                                       key(1, u"15:02:00"_s, 0, 60), key(2, u"15:03:00"_s, 200, 60),
                                       key(2, u"15:08:00"_s, 300, 300)}));
  EXPECT_NEAR(s.gps.Tracks().TrackLengthKm(kA), 600 * kEquatorStepKm, 1e-7);
  EXPECT_EQ(s.Keys(s.b), (QStringList{key(2, u"15:01:00"_s, 0, 0)})) << "each abonent has its own track";

  // A block sent again: no time passed, no speed; the length still grows.
  EXPECT_EQ(s.gps.DecodeGpsBlock(kA, EquatorBlock(u"010124120800060"_s, {700})), 1);
  EXPECT_EQ(s.Keys(s.a).last(), key(2, u"15:08:00"_s, 100, 0));
  EXPECT_NEAR(s.gps.Tracks().TrackLengthKm(kA), 700 * kEquatorStepKm, 1e-7);

  // The abonent's layers made again (its row deleted and added): the track
  // starts anew, with no length and no speed to its first point.
  s.host.map.RemoveLayer(s.a.points);
  s.host.map.RemoveLayer(s.a.track);
  s.a = AddAbonentLayers(s.host.map, kA, s.host.styles);
  EXPECT_EQ(s.gps.DecodeGpsBlock(kA, EquatorBlock(u"010124121000060"_s, {9000})), 1);
  EXPECT_EQ(s.Keys(s.a), (QStringList{key(2, u"15:10:00"_s, 0, 0)}));
  EXPECT_EQ(s.gps.Tracks().TrackLengthKm(kA), 0);
}

TEST(Tracks, LabelsOfTheTimeAndOfAStop) {
  Scene s;
  s.host.setting.Set_Object_Label = true;
  s.gps.DecodeGpsBlock(kA, kTwoPoints);
  s.gps.DecodeGpsBlock(kB, kTwoPoints, /*vehicleStopped=*/true);
  const auto labels = [&](const AbonentLayers& l) {
    QStringList out;
    for (const auto& m : s.host.map.layer(l.points)->labels)
      out << u"%1|%2|%3|%4,%5"_s.arg(m.text).arg(m.color, 6, 16, QChar(u'0')).arg(m.justification).arg(m.x, 0, 'f', 6).arg(m.y, 0, 'f', 6);
    return out;
  };
  EXPECT_EQ(labels(s.a), (QStringList{u"12/05/07 14:30:00|800000|0|37.609352,55.752165"_s,
                                       u"12/05/07 14:30:30|800000|0|37.609463,55.752057"_s}));
  EXPECT_EQ(labels(s.b), (QStringList{u"Остановка 12/05/07 14:30:00 | |800080|2|37.609352,55.752165"_s,
                                       u"Остановка 12/05/07 14:30:30 | |800080|2|37.609463,55.752057"_s}));
}

TEST(Tracks, CentringOnAnAbonent) {
  Scene s;
  s.gps.CentreOnAbonent(kA);
  EXPECT_EQ(s.host.statuses, (QStringList{texts::kNoAbonentPoints.toString()}));
  EXPECT_TRUE(s.host.zooms.empty());

  s.gps.DecodeGpsBlock(kA, EquatorBlock(u"010124120000060"_s, {0, 600}));
  s.gps.DecodeGpsBlock(kB, EquatorBlock(u"010124120000060"_s, {3000}));
  s.host.zooms.clear();
  s.host.setting.Centred_Scale = 50;
  s.gps.CentreOnAbonent(kA);
  ASSERT_EQ(s.host.zooms.size(), 1u);
  const double x = 0.06 / 60;  // the newest point of A
  EXPECT_DOUBLE_EQ(s.host.zooms[0].xMin, x - 0.01);
  EXPECT_DOUBLE_EQ(s.host.zooms[0].xMax, x + 0.01);
  EXPECT_DOUBLE_EQ(s.host.zooms[0].yMin, -0.01);

  s.host.statuses.clear();
  s.gps.CentreOnAbonent(u"+70000000000"_s);
  EXPECT_EQ(s.host.statuses, (QStringList{kNoLayer})) << "the lookup tells; nothing more";
  s.host.setting.Centred_Map = false;
  s.gps.CentreOnAbonent(kA);
  EXPECT_EQ(s.host.zooms.size(), 1u) << "centring is off";
}

TEST(Tracks, AnAbonentWithoutLayersDrawsNothingAndTheBlockStillCounts) {
  Scene s;
  EXPECT_EQ(s.gps.DecodeGpsBlock(u"+70000000000"_s, kTwoPoints), 2);
  EXPECT_EQ(s.host.statuses, (QStringList{kNoLayer, kNoLayer}));
  EXPECT_EQ(s.Vertices(s.a) + s.Vertices(s.b), 0);
}

TEST(Tracks, TheCentringDelayPacesThePointsWithoutWaiting) {
  Scene s;
  s.host.setting.Centred_Delay = 5000;
  QElapsedTimer wall;
  wall.start();
  EXPECT_EQ(s.gps.DecodeGpsBlock(kA, EquatorBlock(u"010124120000060"_s, {0, 100, 200})), 3)
      << "the points are counted at once";
  EXPECT_LT(wall.elapsed(), 1000) << "the main thread never sleeps for the delay";
  EXPECT_EQ(s.Vertices(s.a), 1);
  EXPECT_EQ(s.gps.Pending(), 2);
  EXPECT_EQ(s.host.zooms.size(), 1u);
  EXPECT_FALSE(s.host.map.IsLocked()) << "with a delay each point shows when drawn";

  s.time.AdvanceMs(4999);
  EXPECT_EQ(s.Vertices(s.a), 1);
  s.time.AdvanceMs(1);
  EXPECT_EQ(s.Vertices(s.a), 2);
  EXPECT_EQ(s.host.zooms.size(), 2u);
  // The delay read at each point: shorter now.
  s.host.setting.Centred_Delay = 100;
  s.time.AdvanceMs(4999);
  EXPECT_EQ(s.Vertices(s.a), 2);
  s.time.AdvanceMs(1);
  EXPECT_EQ(s.Vertices(s.a), 3);
  EXPECT_EQ(s.gps.Pending(), 0);
  EXPECT_EQ(s.Keys(s.a).last(), u"2,01/01/24 15:02:00 %1км/ч %2км"_s.arg(
                                    QString::number(100 * kEquatorStepKm * 60, 'f', 1),
                                    QString::number(100 * kEquatorStepKm, 'f', 3)));

  // Set back to 0 while a block is paced: the rest is drawn at the next turn.
  s.host.setting.Centred_Delay = 1000;
  s.gps.DecodeGpsBlock(kB, EquatorBlock(u"010124120000060"_s, {0, 1, 2, 3}));
  EXPECT_EQ(s.Vertices(s.b), 1);
  s.host.setting.Centred_Delay = 0;
  s.time.AdvanceMs(1000);
  EXPECT_EQ(s.Vertices(s.b), 4);
  EXPECT_EQ(s.gps.Pending(), 0);
  EXPECT_FALSE(s.host.map.IsLocked());
}

TEST(Tracks, ANewBlockDrawsTheRestOfThePacedOneFirst) {
  Scene s;
  s.host.setting.Centred_Delay = 1000;
  s.gps.DecodeGpsBlock(kA, EquatorBlock(u"010124120000060"_s, {0, 100, 200, 300}));
  s.time.AdvanceMs(1000);
  EXPECT_EQ(s.Vertices(s.a), 2);
  // The same abonent's next block comes while two points of the first wait:
  // they are drawn at once, in their order, and the new block is paced.
  s.gps.DecodeGpsBlock(kA, EquatorBlock(u"010124120400060"_s, {400, 500}));
  EXPECT_EQ(s.Vertices(s.a), 5);
  EXPECT_EQ(s.gps.Pending(), 1);
  s.time.AdvanceMs(1000);
  QStringList times;
  for (const QString& k : s.Keys(s.a)) times << k.mid(11, 8);
  EXPECT_EQ(times, (QStringList{u"15:00:00"_s, u"15:01:00"_s, u"15:02:00"_s, u"15:03:00"_s, u"15:04:00"_s,
                                u"15:05:00"_s}));
  const auto& vertices = s.Track(s.a).shape(0)->points;
  for (std::size_t i = 1; i < vertices.size(); ++i) EXPECT_GT(vertices[i].x, vertices[i - 1].x) << i;
  EXPECT_NEAR(s.gps.Tracks().TrackLengthKm(kA), 500 * kEquatorStepKm, 1e-7);
  s.time.AdvanceMs(60000);
  EXPECT_EQ(s.Vertices(s.a), 6);
}

// A memo that keeps its lines.
struct Lines final : MessageLog {
  void AppendLine(const QString& line) override { lines << line; }
  QStringList lines;
};

DeskRow ReceiveRow(const QString& phone, const QString& message) {
  DeskRow row;
  row.values = {{"DateEvent", QDate(2024, 1, 1)}, {"TimeEvent", QTime(15, 0, 0)}, {"Phone", phone},
                {"IMSI", u"250011234567890"_s}, {"Message", message}};
  return row;
}

TEST(Tracks, TheDispatchGoesOnWhileABlockIsPaced) {
  Scene s;
  Lines received, system;
  MessageDispatch dispatch(s.host, received, system, &s.gps);
  s.host.setting.Centred_Delay = 500;
  s.host.setting.Set_Object_Label = true;
  const QString block = EquatorBlock(u"010124120000060"_s, {0, 100, 200});
  dispatch.HandleRow(kReceiveIndex, ReceiveRow(kA, u"#1#3#0#\"VEHICLE STOPPED\"#2#4#0#"_s + block));
  dispatch.HandleRow(kReceiveIndex, ReceiveRow(kB, u"#1#3#0#\"Дверь открыта\""_s));
  EXPECT_EQ(received.lines.size(), 3) << "the next row was handled while the points wait";
  EXPECT_EQ(s.gps.Pending(), 2);
  EXPECT_TRUE(s.host.statuses.contains(texts::kNewGps.toString() + u"3"_s));
  s.time.AdvanceMs(1000);
  ASSERT_EQ(s.Vertices(s.a), 3);
  for (const auto& label : s.host.map.layer(s.a.points)->labels) {
    EXPECT_TRUE(label.text.startsWith(texts::kStopLabelHead)) << label.text.toStdString();
    EXPECT_EQ(label.color, texts::kStopLabelColor);
  }

  // Without a delay the row's points are drawn in one go under the lock.
  s.host.setting.Centred_Delay = 0;
  int repaints = 0;
  s.host.map.onRepaintNeeded = [&] { ++repaints; };
  dispatch.HandleRow(kReceiveIndex, ReceiveRow(kB, u"#1#4#1#"_s + block));
  EXPECT_EQ(s.Vertices(s.b), 3);
  EXPECT_EQ(repaints, 1);
  EXPECT_EQ(s.host.map.layer(s.b.points)->labels.at(0).color, texts::kTimeLabelColor);
  EXPECT_FALSE(s.host.map.IsLocked());
}

TEST(Tracks, PointsGoToTheNmeaRelayOnlyWhenAsked) {
  Scene s;
  s.gps.DecodeGpsBlock(kA, kTwoPoints);
  EXPECT_TRUE(s.relay.relayed.isEmpty());
  for (const bool toPort : {true, false}) {
    s.host.setting.NMEA_To_Port = toPort;
    s.host.setting.NMEA_To_File = !toPort;
    s.host.setting.Only_End_Coordinate = !toPort;  // relayed whether drawn or not
    s.relay.relayed.clear();
    s.gps.DecodeGpsBlock(kA, kTwoPoints);
    EXPECT_EQ(s.relay.relayed, (QStringList{kA + u" 14:30:00 5545.1299N 03736.5611E"_s,
                                            kA + u" 14:30:30 5545.1234N 03736.5678E"_s}));
  }
}

}  // namespace
}  // namespace desk
