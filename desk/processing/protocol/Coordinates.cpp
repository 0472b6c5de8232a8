#include "desk/processing/protocol/Coordinates.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace protocol {
namespace {

bool AllDigits(QStringView text) {
  for (const QChar c : text)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// Characters [from, from + count) of the text, shorter or empty past its end.
QStringView Part(QStringView text, qsizetype from, qsizetype count) {
  if (from >= text.size()) return {};
  return text.sliced(from, qMin(count, text.size() - from));
}

double DigitsValue(QStringView digits) {
  double value = 0;
  for (const QChar c : digits) value = value * 10 + (c.unicode() - u'0');
  return value;
}

// degrees + (minutes "." decimals) / 60, the parts found by position.
std::optional<double> ToDegrees(QStringView text, qsizetype degreeDigits, bool positive) {
  const QStringView degrees = Part(text, 0, degreeDigits);
  const QStringView minutes = Part(text, degreeDigits, 2);
  const QStringView decimals = Part(text, degreeDigits + 3, 4);
  if (degrees.isEmpty() || minutes.isEmpty() || !AllDigits(degrees) || !AllDigits(minutes) || !AllDigits(decimals))
    return std::nullopt;
  static constexpr double kScale[] = {1, 10, 100, 1000, 10000};  // decimals are at most 4
  const double value = DigitsValue(degrees) + (DigitsValue(minutes) + DigitsValue(decimals) / kScale[decimals.size()]) / 60.0;
  return positive ? value : -value;
}

std::optional<DegreeMinutes> ToDegreeMinutes(QStringView text, qsizetype degreeDigits, const QString& positive,
                                             const QString& negative) {
  // "Not below '0'" in byte order: no minus sign in front.
  const bool north = !text.isEmpty() && text.front() >= u'0';
  const QStringView digits = north ? text : text.sliced(qMin<qsizetype>(1, text.size()));
  const QStringView degrees = Part(digits, 0, degreeDigits);
  const QStringView hundredths = Part(digits, degreeDigits, 2);  // 1/100 degree
  const QStringView decimals = Part(digits, degreeDigits + 3, 4);
  if (degrees.size() != degreeDigits || hundredths.size() != 2 || decimals.size() != 4 || !AllDigits(degrees) ||
      !AllDigits(hundredths) || !AllDigits(decimals) || digits[degreeDigits + 2] != u'.')
    return std::nullopt;
  // 0.00HHdddd degrees as minutes / 100.
  const double fraction = (DigitsValue(hundredths) * 10000 + DigitsValue(decimals)) / 1e8;
  return DegreeMinutes{DigitsValue(degrees) + 60.0 * fraction, north ? positive : negative};
}

std::optional<CoordinateText> ToText(double degrees, double limit, int whole,
                                     std::optional<DegreeMinutes> (*convert)(QStringView)) {
  if (!std::isfinite(degrees) || std::abs(degrees) > limit) return std::nullopt;
  const std::optional<DegreeMinutes> dm = convert(FixedText(degrees * 100, whole, 4));
  if (!dm) return std::nullopt;
  return CoordinateText{FixedText(dm->value * 100, whole, 4), dm->hemisphere};
}

}  // namespace

std::optional<double> LatitudeToDegrees(QStringView text, QStringView hemisphere) {
  return ToDegrees(text, 2, hemisphere == u"N");
}

std::optional<double> LongitudeToDegrees(QStringView text, QStringView hemisphere) {
  return ToDegrees(text, 3, hemisphere == u"E");
}

std::optional<DegreeMinutes> LatitudeToDegreeMinutes(QStringView text) {
  return ToDegreeMinutes(text, 2, u"N"_s, u"S"_s);
}

std::optional<DegreeMinutes> LongitudeToDegreeMinutes(QStringView text) {
  return ToDegreeMinutes(text, 3, u"E"_s, u"W"_s);
}

std::optional<CoordinateText> LatitudeText(double degrees) {
  return ToText(degrees, 90, 4, &LatitudeToDegreeMinutes);
}

std::optional<CoordinateText> LongitudeText(double degrees) {
  return ToText(degrees, 180, 5, &LongitudeToDegreeMinutes);
}

QString FixedText(double v, int whole, int decimals) {
  QString text = QString::number(std::abs(v), 'f', decimals);
  const qsizetype point = decimals > 0 ? text.indexOf(u'.') : text.size();
  if (point < whole) text.prepend(QString(whole - point, u'0'));
  const bool zero = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == u'0' || c == u'.'; });
  if (v < 0 && !zero) text.prepend(u'-');
  return text;
}

}  // namespace protocol
