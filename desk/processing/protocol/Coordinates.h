#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The units write positions as degrees and minutes: a latitude "DDMM.mmmm"
// with "N" or "S", a longitude "DDDMM.mmmm" with "E" or "W". The map works
// in signed decimal degrees (X the longitude, Y the latitude).
namespace protocol {

// "5545.1234", "S" -> -(55 + 45.1234 / 60). The digits are read by position:
// characters 1-2 the degrees, 3-4 the whole minutes, 6-9 the decimals of the
// minutes (a fifth decimal, as some receivers write, is not read). Negative
// unless the hemisphere is exactly "N". Nothing when a part is not digits.
std::optional<double> LatitudeToDegrees(QStringView text, QStringView hemisphere);
// "03736.5678", "E": the same with three digits of degrees; negative unless "E".
std::optional<double> LongitudeToDegrees(QStringView text, QStringView hemisphere);

struct DegreeMinutes {
  double value = 0;    // degrees + minutes / 100: 100 x value reads DDMM.mmmm
  QString hemisphere;  // "N"/"S" or "E"/"W"
};
// The text is 100 x decimal degrees formatted "0000.0000" ("-" in front for
// the south): "5575.0000" -> 55.45, "N". Nothing when the digits are not there.
std::optional<DegreeMinutes> LatitudeToDegreeMinutes(QStringView text);
// The same with "00000.0000" and "E" or "W": "03760.0000" -> 37.36, "E".
std::optional<DegreeMinutes> LongitudeToDegreeMinutes(QStringView text);

struct CoordinateText {
  QString text;        // "DDMM.mmmm" or "DDDMM.mmmm"
  QString hemisphere;  // "N"/"S" or "E"/"W"
};
// Signed decimal degrees as a unit reads them: 52.2531 -> "5215.1860", "N";
// 13.4127 -> "01324.7620", "E". Nothing beyond 90 (180) degrees, whose text
// would not fit the positions the unit reads.
std::optional<CoordinateText> LatitudeText(double degrees);
std::optional<CoordinateText> LongitudeText(double degrees);

// v formatted with at least `whole` integer digits (zero-padded) and
// `decimals` decimals, "-" in front when negative and not all zeros:
// FixedText(-1.5, 4, 4) = "-0001.5000".
QString FixedText(double v, int whole, int decimals);

}  // namespace protocol
