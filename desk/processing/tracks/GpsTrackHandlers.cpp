#include "desk/processing/tracks/GpsTrackHandlers.h"

#include <algorithm>

#include "desk/processing/tracks/NmeaRelay.h"
#include "desk/shell/DeskHost.h"
#include "desk/shell/DeskSettings.h"
#include "desk/shell/TimeBase.h"
#include "platform/map/MapModel.h"

namespace desk {

GpsTrackHandlers::GpsTrackHandlers(DeskHost& host, TimeBase& timeBase, QTimeZone zone, NmeaRelay* relay,
                                   MessageHandlers* others)
    : host_(host),
      timeBase_(timeBase),
      zone_(std::move(zone)),
      relay_(relay),
      others_(others ? *others : loggedOnly_),
      tracks_(host) {}

GpsTrackHandlers::~GpsTrackHandlers() = default;

int GpsTrackHandlers::DecodeGpsBlock(const core::message_info& info, bool vehicleStopped) {
  return DecodeGpsBlock(info.Phone, info.Payload, vehicleStopped);
}

int GpsTrackHandlers::DecodeGpsBlock(const QString& phone, QStringView text, bool vehicleStopped) {
  const protocol::GpsBlock block = protocol::DecodeGpsBlock(text, zone_);
  if (!block.ok()) {
    host_.ShowStatusMessage(block.error);
    return 0;
  }
  DrawOut();
  for (const protocol::GpsPoint& point : block.points) pending_.push_back({phone, point, vehicleStopped});
  Pace();
  return block.Handled();
}

void GpsTrackHandlers::HandlePoint(const PendingPoint& p) {
  const DeskSetting live = host_.LiveSetting();
  const protocol::GpsPoint& point = p.point;
  CoordinateInfo& current = tracks_.coordinate_info();
  current = {point.latitude,         point.longitude,         point.latitudeText,
             point.latitudeHemisphere, point.longitudeText, point.longitudeHemisphere};
  if (!live.Only_End_Coordinate) {
    tracks_.DrawTrackPoint(p.phone, point.mode, point.localTime, point.latitude, point.longitude, p.vehicleStopped);
  } else if (point.mode == protocol::GpsPointMode::Last) {
    tracks_.ClearAbonentPoints(p.phone);
    tracks_.DrawTrackPoint(p.phone, point.mode, point.localTime, point.latitude, point.longitude, p.vehicleStopped);
  }
  tracks_.CentreMap();
  if (relay_ && (live.NMEA_To_Port || live.NMEA_To_File)) relay_->RelayPoint(p.phone, point);
}

// One point now and the timer for the next, or all of them when there is
// no delay (the dispatch then holds the map's redrawing for the row).
void GpsTrackHandlers::Pace() {
  if (pending_.empty()) return;
  const int delay = host_.LiveSetting().Centred_Delay;
  if (delay <= 0) {
    DrawOut();
    return;
  }
  const PendingPoint next = std::move(pending_.front());
  pending_.pop_front();
  HandlePoint(next);
  if (!pending_.empty()) StartTimer(delay);
}

void GpsTrackHandlers::DrawOut() {
  if (timer_) timer_->Stop();
  if (pending_.empty()) return;
  platform::map::MapWindowLock lock(host_.Map());
  while (!pending_.empty()) {
    const PendingPoint next = std::move(pending_.front());
    pending_.pop_front();
    HandlePoint(next);
  }
}

void GpsTrackHandlers::StartTimer(int ms) {
  if (!timer_ || timer_->Interval() != ms) {
    // Not freed here: this may run inside the old timer's own timeout.
    retired_ = std::move(timer_);
    timer_ = timeBase_.MakeTimer(ms, true);
    timer_->onTimeout = [this] { Pace(); };
  }
  timer_->Start();
}

}  // namespace desk
