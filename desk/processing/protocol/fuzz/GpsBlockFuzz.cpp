// Fuzz entry for the GPS block decoder: a block is decoded whole or refused
// whole, and every decoded point reads back from its own texts. Each input is
// read as UTF-8 and as Latin-1. A mismatch aborts.
#include "desk/processing/protocol/Coordinates.h"
#include "desk/processing/protocol/GpsBlock.h"

#include <QString>
#include <QTimeZone>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "gps block fuzz: %s\n", what);
    std::abort();
  }
}

void Check(const QString& text) {
  static const QTimeZone zone("Asia/Kolkata");
  const protocol::GpsBlock block = protocol::DecodeGpsBlock(text, zone.isValid() ? zone : QTimeZone::utc());
  Require(block.ok() || block.points.isEmpty(), "points with an error");
  Require(block.Handled() >= 0, "a negative count");
  for (qsizetype i = 0; i < block.points.size(); ++i) {
    const protocol::GpsPoint& p = block.points[i];
    Require(p.latitudeText.size() == 9 && p.longitudeText.size() == 10, "point texts of the wrong length");
    Require(p.latitudeHemisphere == u"N" || p.latitudeHemisphere == u"S", "a latitude hemisphere");
    Require(p.longitudeHemisphere == u"E" || p.longitudeHemisphere == u"W", "a longitude hemisphere");
    const auto lat = protocol::LatitudeToDegrees(p.latitudeText, p.latitudeHemisphere);
    const auto lon = protocol::LongitudeToDegrees(p.longitudeText, p.longitudeHemisphere);
    Require(lat && *lat == p.latitude && lon && *lon == p.longitude, "degrees do not read back");
    Require(std::abs(p.latitude) < 100 + 100.0 / 60 && std::abs(p.longitude) < 1000 + 100.0 / 60, "degrees out of reach");
    Require(p.localTime == p.utcTime, "local time is another instant");
    Require(block.headerTime.secsTo(p.utcTime) == qint64(block.intervalSeconds) * i, "point time off the interval");
    const bool last = i + 1 == block.points.size();
    Require((p.mode == protocol::GpsPointMode::Last) == last, "last mode");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto* bytes = reinterpret_cast<const char*>(data);
  const auto length = static_cast<qsizetype>(size);
  Check(QString::fromUtf8(bytes, length));
  Check(QString::fromLatin1(bytes, length));
  return 0;
}
