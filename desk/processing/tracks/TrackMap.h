#pragma once

#include <QDateTime>
#include <QString>

#include "desk/processing/protocol/GpsBlock.h"

namespace desk {

class DeskHost;

// The desk's current point: the one handled or centred on last.
struct CoordinateInfo {
  double Latitude = 0;   // degrees, north positive: the map's Y
  double Longitude = 0;  // degrees, east positive: the map's X
  QString LatitudeText, LatitudeHemisphere, LongitudeText, LongitudeHemisphere;
};

// Draws the abonents' points into their two map layers (a point shape with
// its key in the point layer, a vertex of the one polyline in the track
// layer), labels them, and centres the map. The track's length and the time
// of its last vertex are kept per abonent, so each point costs the same
// however long the track already is. Main thread only.
class TrackMap {
 public:
  explicit TrackMap(DeskHost& host);

  // One point of the abonent at `localTime` (which knows its offset from
  // UTC: the step from the track's last point is taken between instants,
  // across a change of clocks too). The key reads
  // "mode,dd/MM/yy HH:mm:ss speed distance"; the last point of a block gets
  // the last-point style; with object labels on, a label of the time (or
  // the stop label after "VEHICLE STOPPED"). False, with nothing drawn, when
  // either layer is missing or does not take shapes.
  bool DrawTrackPoint(const QString& phone, protocol::GpsPointMode mode, const QDateTime& localTime, double latitude,
                      double longitude, bool vehicleStopped = false);
  // Every point shape of the abonent goes (only the newest is to be shown).
  void ClearAbonentPoints(const QString& phone);

  // With centring on, zooms to the box of Centred_Scale x 0.0002 degrees
  // either side of the current point.
  void CentreMap();
  // Centres on the abonent's newest point shape; tells when it has none.
  void CentreOnAbonent(const QString& phone);

  CoordinateInfo& coordinate_info() { return coordinate_; }
  double TrackLengthKm(const QString& phone) const { return tracks_.LengthKm(phone); }

 private:
  DeskHost& host_;
  protocol::AbonentTracks tracks_;
  CoordinateInfo coordinate_;
};

}  // namespace desk
