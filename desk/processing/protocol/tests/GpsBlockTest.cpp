// GPS blocks decoded to points: the delta form, local times through a time
// zone, bad blocks refused whole, and the speeds and lengths of the tracks.
#include "desk/processing/protocol/GpsBlock.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace Qt::StringLiterals;

namespace protocol {
namespace {

// 12 May 2007, 10:30:00 UTC, every 30 s; the second point carries only the
// changed digits.
const QString kTwoPoints = u"120507103000030" u"55451299N037365611E" u"34N78E"_s;

QDateTime Utc(int y, int mo, int d, int h, int mi, int s) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()); }

TEST(GpsBlock, DeltaFormKeepsTheUnchangedDigits) {
  const GpsBlock block = DecodeGpsBlock(kTwoPoints, QTimeZone::utc());
  ASSERT_TRUE(block.ok()) << block.error.toStdString();
  ASSERT_EQ(block.points.size(), 2);
  EXPECT_EQ(block.Handled(), 2);
  EXPECT_EQ(block.intervalSeconds, 30);
  const GpsPoint& first = block.points[0];
  const GpsPoint& second = block.points[1];
  EXPECT_EQ(first.latitudeText, u"5545.1299"_s);
  EXPECT_EQ(first.longitudeText, u"03736.5611"_s);
  EXPECT_EQ(second.latitudeText, u"5545.1234"_s);
  EXPECT_EQ(second.latitudeHemisphere, u"N"_s);
  EXPECT_EQ(second.longitudeText, u"03736.5678"_s);
  EXPECT_EQ(second.longitudeHemisphere, u"E"_s);
  EXPECT_NEAR(second.latitude, 55 + 45.1234 / 60, 1e-12);
  EXPECT_NEAR(second.longitude, 37 + 36.5678 / 60, 1e-12);
  EXPECT_EQ(first.utcTime, Utc(2007, 5, 12, 10, 30, 0));
  EXPECT_EQ(second.utcTime, Utc(2007, 5, 12, 10, 30, 30));
  EXPECT_EQ(first.mode, GpsPointMode::First);
  EXPECT_EQ(second.mode, GpsPointMode::Last);
}

TEST(GpsBlock, ShapesOfGoodBlocks) {
  const struct {
    const char* name;
    QString text;
    QList<GpsPointMode> modes;
    QList<QString> latitudes;
    QList<QString> longitudes;
    QDateTime firstTime;
    int handled;
  } cases[] = {
      {"no points: nothing drawn, counted as one", u"120507103000030"_s, {}, {}, {}, {}, 1},
      {"one point is the last", u"120507103000005" u"00000000S000000000W"_s, {GpsPointMode::Last}, {u"0000.0000"_s},
       {u"00000.0000"_s}, Utc(2007, 5, 12, 10, 30, 0), 1},
      {"no date is 1 January 2000", u"000000235959001" u"55451299N037365611E"_s, {GpsPointMode::Last},
       {u"5545.1299"_s}, {u"03736.5611"_s}, Utc(2000, 1, 1, 23, 59, 59), 1},
      {"an empty delta keeps the place; hemispheres per point", u"311299000000999" u"55451299N037365611E" u"S" u"W" u"1N2E"_s,
       {GpsPointMode::First, GpsPointMode::Middle, GpsPointMode::Last},
       {u"5545.1299"_s, u"5545.1299"_s, u"5545.1291"_s}, {u"03736.5611"_s, u"03736.5611"_s, u"03736.5612"_s},
       Utc(2099, 12, 31, 0, 0, 0), 3},
  };
  for (const auto& c : cases) {
    const GpsBlock block = DecodeGpsBlock(c.text, QTimeZone::utc());
    ASSERT_TRUE(block.ok()) << c.name << ": " << block.error.toStdString();
    EXPECT_EQ(block.Handled(), c.handled) << c.name;
    QList<GpsPointMode> modes;
    QList<QString> latitudes, longitudes;
    for (const GpsPoint& p : block.points) {
      modes.append(p.mode);
      latitudes.append(p.latitudeText);
      longitudes.append(p.longitudeText);
    }
    EXPECT_EQ(modes, c.modes) << c.name;
    EXPECT_EQ(latitudes, c.latitudes) << c.name;
    EXPECT_EQ(longitudes, c.longitudes) << c.name;
    if (!block.points.isEmpty()) { EXPECT_EQ(block.points[0].utcTime, c.firstTime) << c.name; }
  }
  const GpsBlock turned = DecodeGpsBlock(u"311299000000999" u"55451299N037365611E" u"S" u"W" u"1N2E"_s, QTimeZone::utc());
  ASSERT_EQ(turned.points.size(), 3);
  EXPECT_LT(turned.points[1].latitude, 0);
  EXPECT_LT(turned.points[1].longitude, 0);
  EXPECT_GT(turned.points[2].latitude, 0);
  EXPECT_EQ(turned.points[2].utcTime, Utc(2099, 12, 31, 0, 33, 18));  // 2 x 999 s later
}

TEST(GpsBlock, BadBlocksAreRefusedWhole) {
  const QString header = u"120507103000030"_s;
  const QString good = u"55451299N037365611E"_s;
  const QString lat = QString::fromUtf16(kGpsLatitudeErrorText);
  const QString lon = QString::fromUtf16(kGpsLongitudeErrorText);
  const QString bad = QString::fromUtf16(kGpsBlockErrorText);
  const struct {
    const char* name;
    QString text;
    QString error;
  } cases[] = {
      {"nine latitude digits", header + u"554512990N037365611E"_s, lat},
      {"latitude without its letter", header + u"55451299"_s, lat},
      {"a later latitude runs past the text", header + good + u"34"_s, lat},
      {"ten longitude digits", header + u"55451299N0373656110E"_s, lon},
      {"longitude without its letter", header + u"55451299N037365611"_s, lon},
      {"a later longitude runs past the text", header + good + u"34N78"_s, lon},
      {"a short first latitude", header + u"5545N037365611E"_s, bad},
      {"a short first longitude", header + u"55451299N0373E"_s, bad},
      {"a letter among the digits", header + u"5545x299N037365611E"_s, bad},
      {"a blank among the delta digits", header + good + u"3 N78E"_s, bad},
      {"a comma after the points", header + good + u","_s, lat},
      {"a header cut short", u"12050710300"_s, bad},
      {"month 13", u"121307103000030"_s + good, bad},
      {"31 April", u"310407103000030"_s + good, bad},
      {"hour 24", u"120507243000030"_s + good, bad},
      {"an interval with a letter", u"1205071030000x0"_s + good, bad},
      {"a signed date", u"-20507103000030"_s + good, bad},
  };
  for (const auto& c : cases) {
    const GpsBlock block = DecodeGpsBlock(c.text, QTimeZone::utc());
    EXPECT_EQ(block.error, c.error) << c.name;
    EXPECT_TRUE(block.points.isEmpty()) << c.name << ": nothing half-decoded";
    EXPECT_EQ(block.Handled(), 0) << c.name;
  }
}

TEST(GpsBlock, LocalTimesThroughTheZone) {
  const struct {
    const char* name;
    QByteArray zone;
    QString header;  // DDMMYY HHMMSS III, UTC
    int points;
    QStringList local;  // "dd/MM/yy HH:mm:ss" of each point
  } cases[] = {
      {"Moscow in 2007 kept summer time", "Europe/Moscow", u"120507103000030"_s, 1, {u"12/05/07 14:30:00"_s}},
      {"Moscow in 2015 had none", "Europe/Moscow", u"120515103000030"_s, 1, {u"12/05/15 13:30:00"_s}},
      {"a half-hour zone", "Asia/Kolkata", u"120507203000030"_s, 1, {u"13/05/07 02:00:00"_s}},
      {"Berlin in winter", "Europe/Berlin", u"150121103000030"_s, 1, {u"15/01/21 11:30:00"_s}},
      {"Berlin in summer", "Europe/Berlin", u"150721103000030"_s, 1, {u"15/07/21 12:30:00"_s}},
      // Clocks go forward at 01:00 UTC: 02:00 local is never shown.
      {"spring forward inside a block", "Europe/Berlin", u"280321005930030"_s, 3,
       {u"28/03/21 01:59:30"_s, u"28/03/21 03:00:00"_s, u"28/03/21 03:00:30"_s}},
      // Clocks go back at 01:00 UTC: 02:xx local is shown twice.
      {"fall back inside a block", "Europe/Berlin", u"311021005930030"_s, 3,
       {u"31/10/21 02:59:30"_s, u"31/10/21 02:00:00"_s, u"31/10/21 02:00:30"_s}},
      {"summer time by the zone's rule of the far future", "Europe/Berlin", u"150790103000030"_s, 1,
       {u"15/07/90 12:30:00"_s}},
      // A block that spans a change of clocks: 2 x 999 s from 00:45 UTC.
      {"spring forward in the middle of a long step", "Europe/Berlin", u"280321004500999"_s, 3,
       {u"28/03/21 01:45:00"_s, u"28/03/21 03:01:39"_s, u"28/03/21 03:18:18"_s}},
      {"the zone also turns the date", "America/St_Johns", u"010121010000600"_s, 2,
       {u"31/12/20 21:30:00"_s, u"31/12/20 21:40:00"_s}},
  };
  const QString points[] = {u"55451299N037365611E"_s, u"1N1E"_s, u"2N2E"_s};
  for (const auto& c : cases) {
    const QTimeZone zone(c.zone);
    ASSERT_TRUE(zone.isValid()) << c.zone.toStdString();
    QString text = c.header;
    for (int i = 0; i < c.points; ++i) text += points[i];
    const GpsBlock block = DecodeGpsBlock(text, zone);
    ASSERT_EQ(block.points.size(), c.points) << c.name;
    QStringList local;
    for (const GpsPoint& p : block.points) local.append(p.localTime.toString(u"dd/MM/yy HH:mm:ss"_s));
    EXPECT_EQ(local, c.local) << c.name;
  }
}

TEST(GpsBlock, PointKeys) {
  GpsBlock block = DecodeGpsBlock(kTwoPoints, QTimeZone("Europe/Moscow"));
  ASSERT_EQ(block.points.size(), 2);
  block.points[1].speedKmh = 12.345;
  block.points[1].distanceKm = 0.1029;
  EXPECT_EQ(GpsPointKey(block.points[0]), u"0,12/05/07 14:30:00 0.0км/ч 0.000км"_s);
  EXPECT_EQ(GpsPointKey(block.points[1]), u"2,12/05/07 14:30:30 12.3км/ч 0.103км"_s);
}

// Along the equator from longitude 0, every 60 s, the points given as
// ten-thousandths of a minute of longitude.
QString EquatorBlock(const QString& header, const QList<int>& units) {
  QString text = header;
  for (const int h : units) text += u"00000000N"_s + u"00000%1E"_s.arg(h, 4, 10, QChar(u'0'));
  return text;
}

TEST(GpsBlock, TrackSpeedsAndLengths) {
  // On the equator the geodesic is the arc a x longitude, a = 6378137 m.
  const double step = 6378.137 * std::numbers::pi / 180 / 60 / 10000;  // a ten-thousandth of a minute
  AbonentTracks tracks;
  const QString a = u"+79001234567"_s, b = u"+79007654321"_s;

  GpsBlock first = DecodeGpsBlock(EquatorBlock(u"010124120000060"_s, {0, 100, 100, 300}), QTimeZone::utc());
  tracks.Measure(a, first);
  ASSERT_EQ(first.points.size(), 4);
  EXPECT_EQ(first.points[0].distanceKm, 0) << "a track starts with no length";
  EXPECT_EQ(first.points[0].speedKmh, 0);
  EXPECT_NEAR(first.points[1].distanceKm, 100 * step, 1e-8);
  EXPECT_NEAR(first.points[1].speedKmh, 100 * step * 60, 1e-6);
  EXPECT_EQ(first.points[2].distanceKm, 0) << "the same place twice";
  EXPECT_EQ(first.points[2].speedKmh, 0);
  EXPECT_NEAR(first.points[3].speedKmh, 200 * step * 60, 1e-6);
  EXPECT_NEAR(tracks.LengthKm(a), 300 * step, 1e-8);

  // Another abonent between two blocks of the first moves neither its place
  // nor its time.
  GpsBlock other = DecodeGpsBlock(EquatorBlock(u"010124130000060"_s, {9000}), QTimeZone::utc());
  tracks.Measure(b, other);
  EXPECT_EQ(other.points[0].distanceKm, 0);

  const struct {
    const char* name;
    QString header;
    int units;
    double speed;  // km/h, from the first abonent's last point
  } cases[] = {
      {"the next block goes on from the last point", u"010124120400060"_s, 400, 100 * step * 60},
      {"whole days stay in the step", u"020124120500060"_s, 500, 100 * step / (86400 + 60) * 3600},
      {"a block sent again: no time passed", u"020124120500060"_s, 600, 0},
      {"a late block: time ran back", u"010124110000060"_s, 700, 0},
  };
  double length = tracks.LengthKm(a);
  for (const auto& c : cases) {
    GpsBlock block = DecodeGpsBlock(EquatorBlock(c.header, {c.units}), QTimeZone::utc());
    tracks.Measure(a, block);
    ASSERT_EQ(block.points.size(), 1) << c.name;
    EXPECT_NEAR(block.points[0].distanceKm, 100 * step, 1e-8) << c.name;
    EXPECT_NEAR(block.points[0].speedKmh, c.speed, 1e-6) << c.name;
    length += 100 * step;
    EXPECT_NEAR(tracks.LengthKm(a), length, 1e-8) << c.name << ": the length is a running sum";
  }

  tracks.Forget(a);
  GpsBlock anew = DecodeGpsBlock(EquatorBlock(u"030124120000060"_s, {0}), QTimeZone::utc());
  tracks.Measure(a, anew);
  EXPECT_EQ(anew.points[0].distanceKm, 0);
  EXPECT_EQ(tracks.LengthKm(a), 0);
}

}  // namespace
}  // namespace protocol
