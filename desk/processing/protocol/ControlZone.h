#pragma once

#include "desk/processing/protocol/GroupCommands.h"

#include <QString>
#include <QStringList>

// The control zone: two opposite corners of a rectangle, each a latitude in
// degrees and minutes "DDMM.MMMM" with "N" or "S" and a longitude
// "DDDMM.MMMM" with "E" or "W". Written as eight quoted fields:
//   #1#02#00#54,"5215.1860","N","01324.7620","E","5210.0000","N","01320.0000","E"
// and answered (55, or "_GETZN:" on the cable) with the same eight fields.
namespace protocol {

struct ZoneCorner {
  QString latitude;
  QString latitudeHemisphere;
  QString longitude;
  QString longitudeHemisphere;
};

struct ZoneFields {
  ZoneCorner corner1;
  ZoneCorner corner2;
  QStringList Texts() const;  // the eight texts, in order
};

CommandText ZoneWrite(const ZoneFields& zone);       // "#1#02#00#54," + the eight quoted fields
QString ZoneRead();                                  // "#1#02#00#55,0"
CommandText CableZoneWrite(const ZoneFields& zone);  // "AT_SETZN=" + the eight quoted fields + "\r"
QString CableZoneRead();                             // "AT_GETZN=0\r"

struct ZoneResult {
  ZoneFields zone;
  QString error;
};
// The eight fields of an answer: each latitude and longitude a number of
// degrees and minutes, each hemisphere its letter. Fewer than eight: an
// error, a zone needs both corners.
ZoneResult DecodeZone(const QStringList& fields);

}  // namespace protocol
