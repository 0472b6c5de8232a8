// The conversions between the units' degree-and-minute texts and map degrees,
// and the geodesic lengths of track steps.
#include "desk/processing/protocol/Coordinates.h"
#include "desk/processing/protocol/Geodesic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace protocol {
namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

TEST(Coordinates, TextsToDegrees) {
  const struct {
    const char* name;
    bool latitude;
    QString text;
    QString hemisphere;
    double degrees;  // NaN: not a coordinate
  } cases[] = {
      {"north", true, u"5545.1234"_s, u"N"_s, 55 + 45.1234 / 60},
      {"south", true, u"5545.1234"_s, u"S"_s, -(55 + 45.1234 / 60)},
      {"only exactly N is north", true, u"5545.1234"_s, u"n"_s, -(55 + 45.1234 / 60)},
      {"the equator", true, u"0000.0000"_s, u"N"_s, 0},
      {"the pole", true, u"9000.0000"_s, u"S"_s, -90},
      {"a fifth decimal is not read", true, u"5545.12349"_s, u"N"_s, 55 + 45.1234 / 60},
      {"no decimals", true, u"5545"_s, u"N"_s, 55.75},
      {"east", false, u"03736.5678"_s, u"E"_s, 37 + 36.5678 / 60},
      {"west", false, u"03736.5678"_s, u"W"_s, -(37 + 36.5678 / 60)},
      {"180 west", false, u"18000.0000"_s, u"W"_s, -180},
      {"the zero meridian", false, u"00000.0000"_s, u"E"_s, 0},
      {"empty", true, u""_s, u"N"_s, kNone},
      {"degrees only", true, u"55"_s, u"N"_s, kNone},
      {"a letter in the degrees", true, u"5a45.1234"_s, u"N"_s, kNone},
      {"a sign in the minutes", false, u"037-6.5678"_s, u"E"_s, kNone},
      {"a letter in the decimals", false, u"03736.56x8"_s, u"E"_s, kNone},
  };
  for (const auto& c : cases) {
    const std::optional<double> v =
        c.latitude ? LatitudeToDegrees(c.text, c.hemisphere) : LongitudeToDegrees(c.text, c.hemisphere);
    if (std::isnan(c.degrees)) {
      EXPECT_FALSE(v.has_value()) << c.name;
    } else {
      ASSERT_TRUE(v.has_value()) << c.name;
      EXPECT_NEAR(*v, c.degrees, 1e-12) << c.name;
    }
  }
}

TEST(Coordinates, DecimalTextsToDegreeMinutes) {
  const struct {
    const char* name;
    bool latitude;
    QString text;
    double value;  // NaN: refused
    QString hemisphere;
  } cases[] = {
      {"north", true, u"5575.0000"_s, 55.45, u"N"_s},
      {"south", true, u"-5575.0000"_s, 55.45, u"S"_s},
      {"east", false, u"03760.0000"_s, 37.36, u"E"_s},
      {"west at 180", false, u"-18000.0000"_s, 180, u"W"_s},
      {"six decimals of a degree", true, u"5225.3100"_s, 52.15186, u"N"_s},
      {"too short", true, u"55"_s, kNone, u""_s},
      {"no point", true, u"5575,0000"_s, kNone, u""_s},
      {"only the sign", false, u"-"_s, kNone, u""_s},
  };
  for (const auto& c : cases) {
    const std::optional<DegreeMinutes> v = c.latitude ? LatitudeToDegreeMinutes(c.text) : LongitudeToDegreeMinutes(c.text);
    if (std::isnan(c.value)) {
      EXPECT_FALSE(v.has_value()) << c.name;
      continue;
    }
    ASSERT_TRUE(v.has_value()) << c.name;
    EXPECT_NEAR(v->value, c.value, 1e-9) << c.name;
    EXPECT_EQ(v->hemisphere, c.hemisphere) << c.name;
  }
}

TEST(Coordinates, DegreesToUnitTextsAndBack) {
  const struct {
    const char* name;
    bool latitude;
    double degrees;
    QString text;  // empty: refused
    QString hemisphere;
  } cases[] = {
      {"a zone corner, north", true, 52.2531, u"5215.1860"_s, u"N"_s},
      {"a zone corner, east", false, 13.4127, u"01324.7620"_s, u"E"_s},
      {"south", true, -33.8688, u"3352.1280"_s, u"S"_s},
      {"west", false, -70.6693, u"07040.1580"_s, u"W"_s},
      {"zero is north", true, 0, u"0000.0000"_s, u"N"_s},
      {"a hair south of zero rounds to zero, north", true, -0.0000001, u"0000.0000"_s, u"N"_s},
      {"the pole", true, 90, u"9000.0000"_s, u"N"_s},
      {"180 east", false, 180, u"18000.0000"_s, u"E"_s},
      {"180 west", false, -180, u"18000.0000"_s, u"W"_s},
      {"near a whole degree the degree goes up, not 60 minutes", true, 55.9999999, u"5600.0000"_s, u"N"_s},
      {"just below a whole degree stays below 60 minutes", false, 37.999999, u"03759.9999"_s, u"E"_s},
      {"beyond the pole", true, 90.5, u""_s, u""_s},
      {"beyond 180", false, -180.01, u""_s, u""_s},
      {"not a number", true, kNone, u""_s, u""_s},
  };
  for (const auto& c : cases) {
    const std::optional<CoordinateText> t = c.latitude ? LatitudeText(c.degrees) : LongitudeText(c.degrees);
    if (c.text.isEmpty()) {
      EXPECT_FALSE(t.has_value()) << c.name;
      continue;
    }
    ASSERT_TRUE(t.has_value()) << c.name;
    EXPECT_EQ(t->text, c.text) << c.name;
    EXPECT_EQ(t->hemisphere, c.hemisphere) << c.name;
    const std::optional<double> back =
        c.latitude ? LatitudeToDegrees(t->text, t->hemisphere) : LongitudeToDegrees(t->text, t->hemisphere);
    ASSERT_TRUE(back.has_value()) << c.name;
    // Four decimals of a minute: within a ten-thousandth of a minute.
    EXPECT_NEAR(*back, c.degrees, 1.0 / 60 / 10000 + 1e-9) << c.name;
  }
}

TEST(Coordinates, GeodesicLengthsOnTheEllipsoid) {
  const struct {
    const char* name;
    double lat1, lon1, lat2, lon2;
    double km;
    double tolerance;
  } cases[] = {
      // a x 1 degree on the equator, a = 6378137 m.
      {"a degree of the equator", 0, 0, 0, 1, 111.319490793, 1e-6},
      {"across the 180th meridian", 0, 179.5, 0, -179.5, 111.319490793, 1e-6},
      // The meridian quadrant of WGS-84.
      {"equator to pole", 0, 10, 90, 10, 10001.965729, 1e-5},
      {"New York to London", 40.6, -73.8, 51.6, -0.5, 5551.759400, 1e-5},
      {"the same point", 55.75, 37.61, 55.75, 37.61, 0, 0},
      // A pair where the series does not settle: half the globe, give or take.
      {"nearly antipodal", 0, 0, 0.5, 179.7, 19950, 60},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(GeodesicKm(c.lat1, c.lon1, c.lat2, c.lon2), c.km, c.tolerance) << c.name;
    EXPECT_NEAR(GeodesicKm(c.lat2, c.lon2, c.lat1, c.lon1), c.km, c.tolerance) << c.name << " (reversed)";
  }
}

}  // namespace
}  // namespace protocol
