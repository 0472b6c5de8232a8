#include "tools/unit-sim/Unit.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace unitsim {
namespace {

constexpr double kMetresPerDegree = 111320.0;
constexpr double kMinSpeedKmh = 15.0;
constexpr double kCruiseMaxKmh = 100.0;  // below Unit::kMaxSpeedKmh
constexpr int kMaxStepSeconds = 60;

QString Digits(Random& random, int count) {
  QString s;
  for (int i = 0; i < count; ++i) s += QChar('0' + int(random.between(0, 9)));
  return s;
}

// Degrees as whole degrees (`degreeDigits` digits) and minutes with four
// decimals, without the point: 55.5 -> "55300000".
QString DegreeMinuteDigits(double degrees, int degreeDigits) {
  const qint64 tenThousandths = qRound64(std::fabs(degrees) * 60.0 * 10000.0);
  const qint64 whole = tenThousandths / 600000;
  const qint64 minutes = tenThousandths % 600000;
  return QStringLiteral("%1%2").arg(whole, degreeDigits, 10, QChar('0')).arg(minutes, 6, 10, QChar('0'));
}

// The same with the point, as the answers carry it: "5530.0000".
QString DegreeMinuteText(double degrees, int degreeDigits) {
  const QString d = DegreeMinuteDigits(degrees, degreeDigits);
  return d.left(degreeDigits + 2) + '.' + d.mid(degreeDigits + 2);
}

// The trailing digits of `now` from the first one that differs from `before`
// (at least the last one), as later points of a block carry them.
QString Delta(const QString& before, const QString& now) {
  qsizetype i = 0;
  while (i < now.size() && i < before.size() && now[i] == before[i]) ++i;
  return now.mid(std::min(i, now.size() - 1));
}

QStringList CommandFields(QStringView payload) {
  QString text = payload.toString();
  text.remove(QChar('"'));
  QStringList fields = text.split(QChar(','));
  if (!fields.isEmpty() && fields.last().isEmpty()) fields.removeLast();
  return fields;
}

QStringList DefaultFields(int code, const QString& k) {
  const QString zeros13(13, QChar('0'));
  switch (code) {
    case 1: return {"0", "0", "", "0", "3", "24", "0"};
    case 2: return {"0", "15", "0", "0", "0"};
    case 3: return {"1"};
    case 4: return {"0", "0", "0", "0"};
    case 5: return {"1", "internet", "gdata", "gdata"};
    case 6: return {"1", zeros13, zeros13, "user", "pass", "3", "10", "60"};
    case 7: return {"21", "1", "I", "ftp.example.net", "unit", "secret", "/in"};
    case 40: return {"0", "10", "60"};
    case 42: return {"1", "0", "0"};
    case 44: return {"0"};
    case 46: return {"0"};
    case 48: {
      const int n = k == "3" ? 4 : k == "5" ? 1 : 8;
      return QStringList(QList<QString>(n, zeros13));
    }
    case 50: return {"INPUT1", "INPUT2", "INPUT3", "INPUT4"};
    case 54: return {"5540.0000", "N", "03730.0000", "E", "5550.0000", "N", "03750.0000", "E"};
    case 56: return {"0"};
    default: return {};
  }
}

}  // namespace

Unit::Unit(Config config) : config_(std::move(config)), random_(config_.seed) {
  config_.pointsPerMessage = std::clamp(config_.pointsPerMessage, 1, 6);
  config_.intervalSeconds = std::clamp(config_.intervalSeconds, 1, 999);
  position_.latitude = config_.latitude;
  position_.longitude = config_.longitude;
  position_.speedKmh = random_.real(30.0, 80.0);
  heading_ = random_.real(0.0, 360.0);
}

Unit Unit::FromSeed(quint64 seed) {
  Random r(seed ^ 0x5EEDC0DEull);
  Config c;
  c.phone = "+7" + Digits(r, 11);
  c.imsi = "25099" + Digits(r, 10);
  c.seed = seed;
  c.latitude = r.real(55.5, 56.0);
  c.longitude = r.real(37.2, 38.0);
  return Unit(c);
}

QString Unit::compose(const QList<Group>& groups) {
  ++sequence_;
  QString message;
  for (const Group& g : groups)
    message += QStringLiteral("#%1#%2#%3#").arg(sequence_).arg(g.cls, 2, 10, QChar('0')).arg(g.type, 2, 10, QChar('0')) +
               g.payload;
  return message.left(kMaxSmsLength);
}

QString Unit::Alarm() {
  return compose({{kAlarmClass, 0, QStringLiteral("INPUT %1 ON").arg(random_.between(1, 4))}});
}

QString Unit::DevParam() {
  const QString text = QStringLiteral("\"POWER %1.%2V BATT 4.%3V TEMP %4C\"")
                           .arg(random_.between(11, 14))
                           .arg(random_.between(0, 9))
                           .arg(random_.between(0, 199), 3, 10, QChar('0'))
                           .arg(random_.between(-20, 45));
  return compose({{kDevParamClass, 0, text}});
}

QString Unit::Info() {
  static const char* const kTexts[] = {"ENGINE ON", "ENGINE OFF", "DOOR OPEN", "DOOR CLOSED", "GSM JAMMING"};
  return compose({{kInfoClass, 0, '"' + QString::fromLatin1(kTexts[random_.between(0, 4)]) + '"'}});
}

QString Unit::InfoIpAddress() {
  const QString ip =
      QStringLiteral("10.%1.%2.%3").arg(random_.between(0, 255)).arg(random_.between(0, 255)).arg(random_.between(1, 254));
  return compose({{kInfoClass, 2, ip}});
}

void Unit::moveTo(const QDateTime& timeUtc) {
  if (!position_.timeUtc.isValid()) {
    position_.timeUtc = timeUtc;
    return;
  }
  qint64 left = position_.timeUtc.secsTo(timeUtc);
  while (left > 0) {
    const qint64 step = std::min<qint64>(left, kMaxStepSeconds);
    heading_ = std::fmod(heading_ + random_.real(-8.0, 8.0) + 360.0, 360.0);
    position_.speedKmh = std::clamp(position_.speedKmh + random_.real(-3.0, 3.0), kMinSpeedKmh, kCruiseMaxKmh);
    const double metres = position_.speedKmh / 3.6 * double(step);
    const double h = qDegreesToRadians(heading_);
    position_.latitude += metres * std::cos(h) / kMetresPerDegree;
    position_.longitude += metres * std::sin(h) / (kMetresPerDegree * std::cos(qDegreesToRadians(position_.latitude)));
    left -= step;
  }
  position_.timeUtc = timeUtc;
}

QString Unit::gpsBlock(const QDateTime& now, int points) {
  const QDateTime nowUtc = now.toUTC();
  const int interval = config_.intervalSeconds;
  if (lastReported_.isValid()) {
    // Only points after the last reported one; at least the point of `now`.
    const qint64 elapsed = lastReported_.secsTo(nowUtc);
    points = int(std::clamp<qint64>(elapsed / interval, 1, points));
  }
  lastTrack_.clear();
  const QDateTime first = nowUtc.addSecs(-qint64(points - 1) * interval);
  QString block = first.toString(QStringLiteral("ddMMyyHHmmss")) + QStringLiteral("%1").arg(interval, 3, 10, QChar('0'));
  QString lat, lon;
  for (int k = 0; k < points; ++k) {
    const QDateTime t = first.addSecs(qint64(k) * interval);
    if (!position_.timeUtc.isValid() || position_.timeUtc < t) moveTo(t);
    TrackPoint p = position_;
    p.timeUtc = t;
    lastTrack_.append(p);
    const QString la = DegreeMinuteDigits(p.latitude, 2);
    const QString lo = DegreeMinuteDigits(p.longitude, 3);
    block += (k == 0 ? la : Delta(lat, la)) + (p.latitude >= 0 ? 'N' : 'S');
    block += (k == 0 ? lo : Delta(lon, lo)) + (p.longitude >= 0 ? 'E' : 'W');
    lat = la;
    lon = lo;
  }
  lastReported_ = first.addSecs(qint64(points - 1) * interval);
  return block;
}

QString Unit::Gps(const QDateTime& now) {
  return compose({{kGpsClass, 0, gpsBlock(now, config_.pointsPerMessage)}});
}

QString Unit::StoppedGps(const QDateTime& now) {
  return compose({{kInfoClass, 0, QStringLiteral("\"VEHICLE STOPPED\"")}, {kGpsClass, 0, gpsBlock(now, 1)}});
}

QString Unit::NextMessage(const QDateTime& now) {
  const qint64 pick = random_.between(0, 99);
  if (pick < 60) return Gps(now);
  if (pick < 68) return Alarm();
  if (pick < 76) return DevParam();
  if (pick < 86) return Info();
  if (pick < 93) return InfoIpAddress();
  return StoppedGps(now);
}

QString Unit::listKey(int code, const QString& k) const {
  return k.isNull() ? QString::number(code) : QString::number(code) + ',' + k;
}

std::optional<QString> Unit::answerFields(int code, QStringList fields, const QDateTime& now) {
  auto stored = [&](int group, const QString& k) {
    return groups_.value(listKey(group, k), DefaultFields(group, k));
  };
  auto join = [](int answer, const QStringList& f) {
    return f.isEmpty() ? QString::number(answer) : QString::number(answer) + ',' + f.join(',');
  };
  if (code >= 1 && code <= 7) {
    if (!fields.isEmpty()) groups_[listKey(code, {})] = fields;
    return join(code, stored(code, {}));
  }
  if (code == 54 || code == 55) {
    if (code == 54 && fields.size() == 8) groups_[listKey(54, {})] = fields;
    return join(55, stored(54, {}));
  }
  if (code == 53) {
    if (fields.value(0) != "0") return std::nullopt;
    // The cells of the last two hours.
    const QDateTime utc = now.toUTC();
    QStringList f{"0", "2"};
    for (int h = 1; h >= 0; --h) {
      const QDateTime t = utc.addSecs(-3600 * h);
      f << QString::number(t.date().year() % 10) + t.toString(QStringLiteral("MMddHH"))
        << QString::number(random_.between(1, 60));
    }
    return join(53, f);
  }
  if (code >= 40 && code <= 57) {
    const int group = code & ~1;
    const QString k = fields.value(0, QStringLiteral("0"));
    if (code == group && fields.size() > 1) groups_[listKey(group, k)] = fields.mid(1);
    QStringList f = stored(group, k);
    if (group == 44 || group == 56) f = f.mid(0, 1);  // k and the flag only
    return join(group + 1, QStringList{k} + f);
  }
  if (code == 28) {
    const QString s = fields.value(0);
    if (s == "0")
      return join(28, {"0", QString::number(random_.between(1180, 1420)), QString::number(random_.between(3900, 4200)),
                       "3300", QString::number(random_.between(-10, 40)), "1", "1", "1", "1", "0", "25099",
                       "35" + Digits(random_, 13), config_.imsi, Digits(random_, 8)});
    if (s == "1") {
      const QDateTime utc = now.toUTC();
      return join(28, {"1", utc.toString(QStringLiteral("ddMMyy")), utc.toString(QStringLiteral("HHmmss")),
                       DegreeMinuteText(position_.latitude, 2), position_.latitude >= 0 ? "N" : "S",
                       DegreeMinuteText(position_.longitude, 3), position_.longitude >= 0 ? "E" : "W",
                       QString::number(random_.between(120, 200)), "A", "1", QString::number(random_.between(5, 11)),
                       QString::number(qRound(heading_)), QString::number(position_.speedKmh / 1.852, 'f', 1),
                       QString::number(random_.between(9, 14))});
    }
    if (s == "2")
      return join(28, {"2", "250", "99", QString::number(random_.between(1000, 9999)),
                       QString::number(random_.between(10000, 65535)), "5", "62", "-71", "40", "38", "0", "0", "0", "0"});
    if (s == "3") return join(28, {"3"});
    if (s == "4") return join(28, {"4", QString::number(sequence_), "0"});
    return std::nullopt;
  }
  if (code == 30) {
    if (fields.value(0) == "0") return join(30, {"0", "1.07"});
    if (fields.value(0) == "1") return join(30, {"1", "12.05.2007 10:30"});
  }
  return std::nullopt;
}

QStringList Unit::Answer(QStringView command, const QDateTime& now) {
  // Frames as the core splits them: the marker skipped, up to NUL, CR or LF.
  QStringView text = command.mid(std::min<qsizetype>(1, command.size()));
  for (qsizetype i = 0; i < text.size(); ++i)
    if (text[i] == QChar(0) || text[i] == '\r' || text[i] == '\n') {
      text = text.left(i);
      break;
    }
  const QList<QStringView> frames = text.split(QChar('#'));
  QList<Group> answers;
  for (qsizetype g = 0; g + 3 < frames.size(); g += 4) {
    bool ok = false;
    if (frames[g + 1].toInt(&ok) != kCommandClass || !ok) continue;
    QStringList fields = CommandFields(frames[g + 3]);
    const int code = fields.value(0).toInt(&ok);
    if (!ok) continue;
    fields.removeFirst();
    if (const auto answer = answerFields(code, fields, now)) answers.append({kCommandClass, 1, *answer});
  }
  // Pack the groups into messages of at most kMaxSmsLength characters; the
  // number frame is at most 10 digits, a group's header at most 18.
  QStringList messages;
  QList<Group> pending;
  qsizetype length = 0;
  for (const Group& a : answers) {
    const qsizetype size = 18 + a.payload.size();
    if (!pending.isEmpty() && length + size > kMaxSmsLength) {
      messages << compose(pending);
      pending.clear();
      length = 0;
    }
    pending.append(a);
    length += size;
  }
  if (!pending.isEmpty()) messages << compose(pending);
  return messages;
}

std::optional<quint32> SequenceOf(QStringView message) {
  if (message.size() < 2 || message[0] != '#') return std::nullopt;
  const qsizetype end = message.indexOf(QChar('#'), 1);
  if (end < 0) return std::nullopt;
  bool ok = false;
  const uint value = message.mid(1, end - 1).toUInt(&ok);
  if (!ok) return std::nullopt;
  return quint32(value);
}

}  // namespace unitsim
