#pragma once

#include <QString>

#include "desk/processing/protocol/GpsBlock.h"

namespace desk {

// Where the decoded points go on when the desk serves the NMEA port or keeps
// NMEA files: each point once, in the order it is handled, with its local
// time and its degree-and-minute texts.
class NmeaRelay {
 public:
  virtual ~NmeaRelay() = default;
  virtual void RelayPoint(const QString& phone, const protocol::GpsPoint& point) = 0;
};

}  // namespace desk
