#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <QTimeZone>

// A GPS block as the units send it: the date DDMMYY and the UTC time HHMMSS
// of its first point, the interval between points in seconds as three digits,
// then the points in delta form. The first point carries the whole latitude
// DDMMmmmm before its "N"/"S" and the whole longitude DDDMMmmmm before its
// "E"/"W"; each later point carries only the trailing digits that changed:
//   120507103000030 55451299N 037365611E 34N 78E     (blanks added here)
// is two points, the second at 5545.1234 N 03736.5678 E, 30 s after the first.
namespace protocol {

inline constexpr char16_t kGpsLatitudeErrorText[] =
    u"Превышен размер latitude в координате, заканчиваю дальнейшую обработку координат !!!";
inline constexpr char16_t kGpsLongitudeErrorText[] =
    u"Превышен размер longitude в координате, заканчиваю дальнейшую обработку координат !!!";
inline constexpr char16_t kGpsBlockErrorText[] = u"Ошибка обработки блока координат !!!";

// Where the point stands in its block, as its key on the map says.
enum class GpsPointMode { First = 0, Middle = 1, Last = 2 };

struct GpsPoint {
  GpsPointMode mode = GpsPointMode::Last;
  QDateTime utcTime;
  QDateTime localTime;         // utcTime at the desk's time zone's offset from UTC then
  QString latitudeText;        // DDMM.mmmm
  QString latitudeHemisphere;  // "N" or "S"
  QString longitudeText;       // DDDMM.mmmm
  QString longitudeHemisphere; // "E" or "W"
  double latitude = 0;         // degrees, north positive: the map's Y
  double longitude = 0;        // degrees, east positive: the map's X
  // Filled by AbonentTracks: the growth of the abonent's track and the speed
  // over it since the point before.
  double distanceKm = 0;
  double speedKmh = 0;
};

struct GpsBlock {
  QString dateText;      // DDMMYY, "000000" for no date (1 January 2000)
  QString timeText;      // HHMMSS, UTC
  QString intervalText;  // seconds between two points
  QDateTime headerTime;  // UTC
  int intervalSeconds = 0;
  QList<GpsPoint> points;
  QString error;  // one of the texts above; then there are no points

  bool ok() const { return error.isEmpty(); }
  // What the desk counts as handled: the points, or 1 for a block without any.
  int Handled() const { return !ok() ? 0 : points.isEmpty() ? 1 : int(points.size()); }
};

// Decodes the whole block or nothing: a bad header, a first point without its
// full digits, digits running past the text, or anything but digits before a
// letter give the error and no points. Local times come from each point's
// UTC time through the zone, so a block across a change of daylight saving
// time reads right on both sides.
GpsBlock DecodeGpsBlock(QStringView text, const QTimeZone& zone);

// The key of a point shape: mode, ",", "dd/MM/yy HH:mm:ss", " ", the speed
// "##0.0" + "км/ч", " ", the distance "###0.000" + "км".
QString GpsPointKey(const GpsPoint& point);

// The running ends of the abonents' tracks: where and when each abonent's
// last point was and how long its track is, so that each new point costs the
// same whatever the track's length.
class AbonentTracks {
 public:
  // Fills distanceKm and speedKmh of the block's points and moves the
  // abonent's end to its last point. Each point is measured from the point
  // before it of the same abonent, the first of a block from the abonent's
  // last point of an earlier block; a step of zero or less time (a block sent
  // again, or late) gives speed 0.
  void Measure(const QString& phone, GpsBlock& block);
  // The same for one point, as it joins the abonent's track.
  void MeasurePoint(const QString& phone, GpsPoint& point);
  double LengthKm(const QString& phone) const;
  // The abonent's track is gone from the map: its next point starts anew.
  void Forget(const QString& phone) { ends_.remove(phone); }

 private:
  struct End {
    double latitude = 0;
    double longitude = 0;
    QDateTime time;  // UTC
    double lengthKm = 0;
  };
  QHash<QString, End> ends_;
};

}  // namespace protocol
