#pragma once

#include <QString>
#include <QStringView>
#include <QTimeZone>

#include <deque>
#include <memory>

#include "desk/processing/dispatch/MessageDispatch.h"
#include "desk/processing/protocol/GpsBlock.h"
#include "desk/processing/tracks/TrackMap.h"

namespace desk {

class DeskTimer;
class NmeaRelay;
class TimeBase;

// The GPS groups of the dispatch. A block is decoded whole: a bad one is
// refused with its text and draws nothing. Its points are then handled in
// order: drawn into the abonent's layers (only the last of the block with
// Only_End_Coordinate), centred on, and relayed as NMEA.
//
// With a centring delay the points are paced by a timer, one point per
// delay, so the track grows visibly while the desk goes on with the next
// rows and groups. A block that comes while another is still being paced
// first draws the rest of that one at once: the points keep their order on
// the map, and the map never falls behind what came in however fast blocks
// arrive. A delay set back to 0 draws the rest at once too.
//
// The other classes go to `others` (only logged when there is none).
// Main thread only.
class GpsTrackHandlers final : public MessageHandlers {
 public:
  // `zone` is the desk's time zone, taken once; `relay` may be null.
  GpsTrackHandlers(DeskHost& host, TimeBase& timeBase, QTimeZone zone = QTimeZone::systemTimeZone(),
                   NmeaRelay* relay = nullptr, MessageHandlers* others = nullptr);
  ~GpsTrackHandlers() override;

  void ShowAlarmWindow(const AlarmEvent& alarm) override { others_.ShowAlarmWindow(alarm); }
  void ShowTextWindow(const QString& phone, const QString& text) override { others_.ShowTextWindow(phone, text); }
  void DecodeCommandReply(const core::message_info& info) override { others_.DecodeCommandReply(info); }
  int DecodeGpsBlock(const core::message_info& info, bool vehicleStopped) override;

  // The abonent's block: the number of its points (1 for a block without
  // any), 0 for a bad block.
  int DecodeGpsBlock(const QString& phone, QStringView block, bool vehicleStopped = false);
  // The abonent window's double click on an abonent.
  void CentreOnAbonent(const QString& phone) { tracks_.CentreOnAbonent(phone); }

  // Points decoded and still waiting for their turn on the map.
  int Pending() const { return int(pending_.size()); }
  TrackMap& Tracks() { return tracks_; }

 private:
  struct PendingPoint {
    QString phone;
    protocol::GpsPoint point;
    bool vehicleStopped = false;
  };

  void HandlePoint(const PendingPoint& p);
  void Pace();
  void DrawOut();
  void StartTimer(int ms);

  DeskHost& host_;
  TimeBase& timeBase_;
  const QTimeZone zone_;
  NmeaRelay* relay_;
  LoggedOnlyHandlers loggedOnly_;
  MessageHandlers& others_;
  TrackMap tracks_;
  std::deque<PendingPoint> pending_;
  std::unique_ptr<DeskTimer> timer_;
  // The timer replaced while it fired, freed at the next replacement.
  std::unique_ptr<DeskTimer> retired_;
};

}  // namespace desk
