#pragma once

#include "tools/unit-sim/Random.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// A simulated mobile unit: a GPS receiver and a GSM module that send unit
// messages ("#" number "#" class "#" type "#" payload, groups of four frames)
// and answer unit commands ("#1#02#00#" code "," fields).
//
// Sequence id: the number frame of every group of a message holds the unit's
// message sequence id, 1, 2, 3, ... in the order the messages were made. The
// Receive row keeps the message whole and its phone, so (phone, SequenceOf)
// names one message of the whole fleet.
namespace unitsim {

inline constexpr int kAlarmClass = 0;
inline constexpr int kDevParamClass = 1;
inline constexpr int kCommandClass = 2;
inline constexpr int kInfoClass = 3;
inline constexpr int kGpsClass = 4;

// An SMS carries at most this many characters; every message is cut to fit.
inline constexpr int kMaxSmsLength = 160;

// One reported position.
struct TrackPoint {
  QDateTime timeUtc;
  double latitude = 0;   // degrees, north positive
  double longitude = 0;  // degrees, east positive
  double speedKmh = 0;
};

class Unit {
 public:
  // No unit moves faster than this.
  static constexpr double kMaxSpeedKmh = 110.0;

  struct Config {
    QString phone;  // "+" and 12 digits
    QString imsi;   // 15 digits
    quint64 seed = 1;
    double latitude = 55.75;  // start of the track
    double longitude = 37.62;
    int pointsPerMessage = 4;  // points of a GPS block, 1..6
    int intervalSeconds = 30;  // between two points of a block, 1..999
  };

  explicit Unit(Config config);
  // A unit whose phone, IMSI and start come from the seed alone.
  static Unit FromSeed(quint64 seed);

  const QString& phone() const { return config_.phone; }
  const QString& imsi() const { return config_.imsi; }
  // Sequence id of the last message made (0 before the first).
  quint32 lastSequence() const { return sequence_; }

  // ALARM, type 0: an input that went active, e.g. "INPUT 2 ON".
  QString Alarm();
  // DEVPARAM, type 0: a quoted line of supply voltages and temperature.
  QString DevParam();
  // INFO, type 0: a quoted state text ("ENGINE ON", "DOOR OPEN", ...).
  QString Info();
  // INFO, type 2: the unit's IP address.
  QString InfoIpAddress();
  // GPS, type 0: a block of points up to `now`; the unit moves on between
  // calls. The block is "DDMMYYhhmmss" (UTC) + 3-digit interval + points,
  // each latitude DDMMmmmm + N/S and longitude DDDMMmmmm + E/W, the first
  // point in full and the later ones with only their changed trailing digits.
  QString Gps(const QDateTime& now);
  // INFO "VEHICLE STOPPED" followed by a one-point GPS group, one message.
  QString StoppedGps(const QDateTime& now);
  // A message of a pseudo-random kind, GPS most often.
  QString NextMessage(const QDateTime& now);

  // The answers to a received command text (one or more commands): COMMAND
  // class type 1 groups, answer code + fields, packed into as few messages
  // of at most kMaxSmsLength characters as they fit. Commands without an
  // answer (unknown codes, 24,1, ...) give nothing.
  QStringList Answer(QStringView command, const QDateTime& now);

  // Points of the last GPS block, and where the unit is now.
  const QList<TrackPoint>& lastTrack() const { return lastTrack_; }
  const TrackPoint& position() const { return position_; }

 private:
  struct Group {
    int cls;
    int type;
    QString payload;
  };
  QString compose(const QList<Group>& groups);
  QString gpsBlock(const QDateTime& now, int points);
  void moveTo(const QDateTime& timeUtc);
  std::optional<QString> answerFields(int code, QStringList fields, const QDateTime& now);
  QString listKey(int code, const QString& k) const;

  Config config_;
  Random random_;
  quint32 sequence_ = 0;
  TrackPoint position_;
  double heading_ = 0;  // degrees clockwise from north
  QDateTime lastReported_;
  QList<TrackPoint> lastTrack_;
  // Stored parameter groups: code (or "code,k" for the list groups) ->
  // fields after the code.
  QMap<QString, QStringList> groups_;
};

// The sequence id of a message made by a Unit (the number frame of its first
// group), nothing for a text that is not such a message.
std::optional<quint32> SequenceOf(QStringView message);

}  // namespace unitsim
