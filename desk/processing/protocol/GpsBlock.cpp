#include "desk/processing/protocol/GpsBlock.h"

#include "desk/processing/protocol/Coordinates.h"
#include "desk/processing/protocol/Geodesic.h"
#include "desk/processing/protocol/NumberText.h"

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace protocol {
namespace {

constexpr qsizetype kHeaderLength = 15;  // DDMMYY HHMMSS III
constexpr qsizetype kLatitudeDigits = 8;
constexpr qsizetype kLongitudeDigits = 9;

std::optional<QDateTime> HeaderTime(QStringView date, QStringView time) {
  const auto two = [](QStringView text, qsizetype at) { return ParseNumber(text.sliced(at, 2)); };
  const auto day = two(date, 0), month = two(date, 2), year = two(date, 4);
  const auto hour = two(time, 0), minute = two(time, 2), second = two(time, 4);
  if (!day || !month || !year || !hour || !minute || !second) return std::nullopt;
  const QDate d = date == u"000000" ? QDate(2000, 1, 1) : QDate(2000 + int(*year), int(*month), int(*day));
  const QTime t{int(*hour), int(*minute), int(*second)};
  if (!d.isValid() || !t.isValid()) return std::nullopt;
  return QDateTime(d, t, QTimeZone::utc());
}

// Reads digits up to one of two letters from `at`, at most `limit` of them.
// Nothing when the letter is not there in time; `at` is left after the letter.
struct Run {
  QStringView digits;
  QChar letter;
};
std::optional<Run> ReadRun(QStringView text, qsizetype& at, qsizetype limit, char16_t a, char16_t b) {
  const qsizetype start = at;
  while (at < text.size() && text[at] != a && text[at] != b) {
    if (at - start >= limit) return std::nullopt;
    ++at;
  }
  if (at >= text.size() || at - start > limit) return std::nullopt;
  Run run{text.sliced(start, at - start), text[at]};
  ++at;
  return run;
}

bool AllDigits(QStringView text) {
  for (const QChar c : text)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// The digits replace the same number of trailing characters of the running
// string; the first point's fill it whole.
bool ApplyDelta(QString& running, QStringView digits, qsizetype full) {
  if (!AllDigits(digits)) return false;
  if (running.isEmpty()) {
    if (digits.size() != full) return false;  // a first point carries every digit
    running = digits.toString();
  } else {
    running.replace(running.size() - digits.size(), digits.size(), digits.data(), digits.size());
  }
  return true;
}

// "55451299" -> "5545.1299": the digits with a point after `whole` of them.
QString Dotted(const QString& digits, qsizetype whole) {
  QString text(digits.size() + 1, Qt::Uninitialized);
  QChar* out = text.data();
  std::copy_n(digits.constData(), whole, out);
  out[whole] = u'.';
  std::copy_n(digits.constData() + whole, digits.size() - whole, out + whole + 1);
  return text;
}

// The hemisphere letters as shared texts, not one allocation a point.
const QString& Letter(QChar c) {
  static const QString n = u"N"_s, s = u"S"_s, e = u"E"_s, w = u"W"_s;
  return c == u'N' ? n : c == u'S' ? s : c == u'E' ? e : w;
}

// The points of a block: one longitude letter each.
qsizetype CountPoints(QStringView points) { return points.count(u'E') + points.count(u'W'); }

// The zone's offset from UTC over the points of a block: looked up again
// only when a point passes the zone's next change of clocks, not for every
// point (the lookup is most of the cost of a point).
class LocalClock {
 public:
  explicit LocalClock(const QTimeZone& zone) : zone_(zone) {}
  QDateTime Local(const QDateTime& utc) {
    if (!from_.isValid() || utc < from_ || (until_.isValid() && utc >= until_)) {
      from_ = utc;
      offset_ = zone_.offsetFromUtc(utc);
      until_ = zone_.hasTransitions() ? zone_.nextTransition(utc).atUtc : QDateTime();  // invalid: none ahead
    }
    return utc.toOffsetFromUtc(offset_);
  }

 private:
  const QTimeZone& zone_;
  QDateTime from_, until_;
  int offset_ = 0;
};

GpsBlock Failed(GpsBlock block, const char16_t* error) {
  block.points.clear();
  block.error = QString::fromUtf16(error);
  return block;
}

}  // namespace

GpsBlock DecodeGpsBlock(QStringView text, const QTimeZone& zone) {
  GpsBlock block;
  if (text.size() < kHeaderLength) return Failed(block, kGpsBlockErrorText);
  block.dateText = text.sliced(0, 6).toString();
  block.timeText = text.sliced(6, 6).toString();
  block.intervalText = text.sliced(12, 3).toString();
  const std::optional<QDateTime> header = HeaderTime(block.dateText, block.timeText);
  const std::optional<qint64> interval = ParseNumber(block.intervalText);
  if (!header || !interval) return Failed(block, kGpsBlockErrorText);
  block.headerTime = *header;
  block.intervalSeconds = int(*interval);

  block.points.reserve(CountPoints(text.sliced(kHeaderLength)));
  LocalClock clock(zone);
  QString latitude, longitude;
  qsizetype at = kHeaderLength;
  while (at < text.size()) {
    const std::optional<Run> lat = ReadRun(text, at, kLatitudeDigits, u'N', u'S');
    if (!lat) return Failed(block, kGpsLatitudeErrorText);
    const std::optional<Run> lon = ReadRun(text, at, kLongitudeDigits, u'E', u'W');
    if (!lon) return Failed(block, kGpsLongitudeErrorText);
    if (!ApplyDelta(latitude, lat->digits, kLatitudeDigits) || !ApplyDelta(longitude, lon->digits, kLongitudeDigits))
      return Failed(block, kGpsBlockErrorText);

    const qsizetype index = block.points.size();
    GpsPoint& point = block.points.emplace_back();
    point.latitudeText = Dotted(latitude, 4);
    point.latitudeHemisphere = Letter(lat->letter);
    point.longitudeText = Dotted(longitude, 5);
    point.longitudeHemisphere = Letter(lon->letter);
    point.latitude = *LatitudeToDegrees(point.latitudeText, point.latitudeHemisphere);
    point.longitude = *LongitudeToDegrees(point.longitudeText, point.longitudeHemisphere);
    // Each point's time from the header in UTC, its local time from the
    // zone's offset at that instant, so that a change of daylight saving
    // time inside the block holds.
    point.utcTime = block.headerTime.addSecs(qint64(block.intervalSeconds) * index);
    point.localTime = clock.Local(point.utcTime);
    const bool last = at >= text.size();
    point.mode = last ? GpsPointMode::Last : index == 0 ? GpsPointMode::First : GpsPointMode::Middle;
  }
  return block;
}

QString GpsPointKey(const GpsPoint& point) {
  return u"%1,%2 %3км/ч %4км"_s.arg(int(point.mode))
      .arg(point.localTime.toString(u"dd/MM/yy HH:mm:ss"_s))
      .arg(QString::number(point.speedKmh, 'f', 1))
      .arg(QString::number(point.distanceKm, 'f', 3));
}

void AbonentTracks::Measure(const QString& phone, GpsBlock& block) {
  for (GpsPoint& point : block.points) MeasurePoint(phone, point);
}

void AbonentTracks::MeasurePoint(const QString& phone, GpsPoint& point) {
  point.distanceKm = 0;
  point.speedKmh = 0;
  auto end = ends_.find(phone);
  if (end == ends_.end()) {
    end = ends_.insert(phone, End{});
  } else {
    point.distanceKm = GeodesicKm(end->latitude, end->longitude, point.latitude, point.longitude);
    const qint64 seconds = end->time.secsTo(point.utcTime);
    if (point.distanceKm != 0 && seconds > 0) point.speedKmh = point.distanceKm / double(seconds) * 3600;
  }
  end->latitude = point.latitude;
  end->longitude = point.longitude;
  end->time = point.utcTime;
  end->lengthKm += point.distanceKm;
}

double AbonentTracks::LengthKm(const QString& phone) const {
  const auto found = ends_.constFind(phone);
  return found == ends_.cend() ? 0 : found->lengthKm;
}

}  // namespace protocol
