#include "core/text/UnitMessage.h"
#include "tools/unit-sim/Fleet.h"
#include "tools/unit-sim/MessageFile.h"
#include "tools/unit-sim/Unit.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace unitsim;

namespace {

const QDateTime kStart(QDate(2007, 5, 12), QTime(10, 30, 0), QTimeZone::utc());

// Whole groups, printable ASCII, one SMS.
void ExpectWellFormed(const QString& message) {
  SCOPED_TRACE(message.toStdString());
  EXPECT_LE(message.size(), kMaxSmsLength);
  for (QChar c : message) EXPECT_TRUE(c.unicode() >= 0x20 && c.unicode() < 0x7F) << int(c.unicode());
  const QStringList frames = core::SplitFrames(message);
  EXPECT_GE(frames.size(), 4);
  EXPECT_EQ(frames.size() % 4, 0);
}

struct Point {
  QDateTime time;
  double latitude = 0, longitude = 0;
};

// Degrees of DDMMmmmm / DDDMMmmmm digits.
double DegreesOf(const QString& digits, int degreeDigits) {
  return digits.left(degreeDigits).toDouble() + digits.mid(degreeDigits).toDouble() / 10000.0 / 60.0;
}

// The GPS block as the desk decodes it: header DDMMYYhhmmss + interval, then
// points whose digits replace the trailing digits of the running strings.
std::optional<QList<Point>> DecodeBlock(const QString& block) {
  if (block.size() < 15) return std::nullopt;
  QDateTime time = QDateTime::fromString("20" + block.mid(4, 2) + block.mid(2, 2) + block.left(2) + block.mid(6, 6),
                                         "yyyyMMddHHmmss");
  time.setTimeZone(QTimeZone::utc());
  const int interval = block.mid(12, 3).toInt();
  QString lat, lon;
  QList<Point> points;
  qsizetype pos = 15;
  auto read = [&](QString& running, const char* letters, int max, bool& positive) {
    const qsizetype end = block.indexOf(QRegularExpression(QString("[") + letters + "]"), pos);
    if (end < 0 || end - pos > max) return false;
    const QString digits = block.mid(pos, end - pos);
    running = digits.size() >= running.size() ? digits : running.left(running.size() - digits.size()) + digits;
    positive = block[end] == letters[0];
    pos = end + 1;
    return true;
  };
  while (pos < block.size()) {
    bool north = true, east = true;
    if (!read(lat, "NS", 8, north) || !read(lon, "EW", 9, east)) return std::nullopt;
    if (lat.size() != 8 || lon.size() != 9) return std::nullopt;
    points.append({time, (north ? 1 : -1) * DegreesOf(lat, 2), (east ? 1 : -1) * DegreesOf(lon, 3)});
    time = time.addSecs(interval);
  }
  return points;
}

double DistanceMetres(const Point& a, const Point& b) {
  constexpr double kRadius = 6371000.0, kRad = M_PI / 180.0;
  const double dLat = (b.latitude - a.latitude) * kRad, dLon = (b.longitude - a.longitude) * kRad;
  const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                   std::cos(a.latitude * kRad) * std::cos(b.latitude * kRad) * std::sin(dLon / 2) * std::sin(dLon / 2);
  return 2 * kRadius * std::asin(std::sqrt(h));
}

QString PayloadOfGroup(const QString& message, int group) { return core::SplitFrames(message).value(group * 4 + 3); }

}  // namespace

// The worked example of the block layout, so that the decoder above is the
// desk's: the second point carries only "34" and "78".
TEST(UnitSimGpsDecoder, ReadsTheDeltaForm) {
  EXPECT_FALSE(DecodeBlock("120507103000030554512990N037365611E"));  // 9 latitude digits
  const auto good = DecodeBlock("12050710300003055451299N037365611E34N78E");
  ASSERT_TRUE(good);
  ASSERT_EQ(good->size(), 2);
  EXPECT_EQ((*good)[0].time, kStart);
  EXPECT_EQ((*good)[1].time, kStart.addSecs(30));
  EXPECT_NEAR((*good)[1].latitude, 55 + 45.1234 / 60, 1e-9);
  EXPECT_NEAR((*good)[1].longitude, 37 + 36.5678 / 60, 1e-9);
}

TEST(UnitSimMessages, EveryKindSplitsIntoWholeGroupsOfItsClass) {
  struct Case {
    const char* name;
    std::function<QString(Unit&, const QDateTime&)> make;
    QList<QPair<int, int>> groups;  // class and type of each group
  };
  const QList<Case> cases = {
      {"alarm", [](Unit& u, const QDateTime&) { return u.Alarm(); }, {{kAlarmClass, 0}}},
      {"devparam", [](Unit& u, const QDateTime&) { return u.DevParam(); }, {{kDevParamClass, 0}}},
      {"info", [](Unit& u, const QDateTime&) { return u.Info(); }, {{kInfoClass, 0}}},
      {"ip", [](Unit& u, const QDateTime&) { return u.InfoIpAddress(); }, {{kInfoClass, 2}}},
      {"gps", [](Unit& u, const QDateTime& t) { return u.Gps(t); }, {{kGpsClass, 0}}},
      {"stopped", [](Unit& u, const QDateTime& t) { return u.StoppedGps(t); }, {{kInfoClass, 0}, {kGpsClass, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit unit = Unit::FromSeed(7);
    for (int i = 0; i < 20; ++i) {
      const QString m = c.make(unit, kStart.addSecs(i * 200));
      ExpectWellFormed(m);
      QStringList ips;
      const core::message_info info = core::ParseMessage(
          unit.phone(), m, {{}, [&](const QString& phone, const QString& ip) { ips << ip; EXPECT_EQ(phone, unit.phone()); }});
      EXPECT_EQ(info.ClassMessage, c.groups[0].first);
      const QStringList frames = core::SplitFrames(m);
      ASSERT_EQ(frames.size(), 4 * c.groups.size()) << m.toStdString();
      for (qsizetype g = 0; g < c.groups.size(); ++g) {
        EXPECT_EQ(frames[g * 4].toUInt(), unit.lastSequence());
        EXPECT_EQ(frames[g * 4 + 1].toInt(), c.groups[g].first);
        EXPECT_EQ(frames[g * 4 + 2].toInt(), c.groups[g].second);
      }
      EXPECT_EQ(SequenceOf(m), unit.lastSequence());
      EXPECT_EQ(unit.lastSequence(), quint32(i + 1));
      if (c.groups[0] == qMakePair(kInfoClass, 2)) {
        ASSERT_EQ(ips.size(), 1);
        EXPECT_TRUE(QRegularExpression("^\\d{1,3}(\\.\\d{1,3}){3}$").match(ips[0]).hasMatch()) << ips[0].toStdString();
      } else {
        EXPECT_TRUE(ips.isEmpty());
      }
      if (c.groups.last().first == kGpsClass) {
        EXPECT_TRUE(DecodeBlock(PayloadOfGroup(m, int(c.groups.size()) - 1)));
      }
    }
  }
}

// Steps of all sizes, shorter than a block and much longer: the points must
// match the unit's track, never go back in time and never cover more ground
// than the top speed allows.
TEST(UnitSimGps, TrackMovesPlausibly) {
  for (const int pointsPerMessage : {1, 4, 6}) {
    SCOPED_TRACE(pointsPerMessage);
    Unit::Config config;
    config.phone = "+799900000001";
    config.imsi = "250990000000001";
    config.seed = 42;
    config.pointsPerMessage = pointsPerMessage;
    config.intervalSeconds = 20;
    Unit unit(config);
    Random steps(3);
    QDateTime now = kStart;
    std::optional<Point> previous;
    double travelled = 0;
    for (int i = 0; i < 80; ++i) {
      now = now.addSecs(steps.between(1, 900));
      const QString m = unit.Gps(now);
      ExpectWellFormed(m);
      const auto points = DecodeBlock(PayloadOfGroup(m, 0));
      ASSERT_TRUE(points) << m.toStdString();
      ASSERT_EQ(points->size(), unit.lastTrack().size());
      ASSERT_GE(points->size(), 1);
      EXPECT_LE(points->size(), pointsPerMessage);
      EXPECT_EQ(points->last().time, now);
      for (qsizetype k = 0; k < points->size(); ++k) {
        const Point& p = (*points)[k];
        const TrackPoint& t = unit.lastTrack()[k];
        EXPECT_EQ(p.time, t.timeUtc);
        EXPECT_NEAR(p.latitude, t.latitude, 1e-6);
        EXPECT_NEAR(p.longitude, t.longitude, 1e-6);
        EXPECT_GE(t.speedKmh, 0);
        EXPECT_LE(t.speedKmh, Unit::kMaxSpeedKmh);
        if (previous) {
          const qint64 dt = previous->time.secsTo(p.time);
          EXPECT_GE(dt, 0);
          const double d = DistanceMetres(*previous, p);
          EXPECT_LE(d, Unit::kMaxSpeedKmh / 3.6 * double(dt) + 1.0) << "dt " << dt;
          travelled += d;
        }
        previous = p;
      }
    }
    EXPECT_GT(travelled, 1000.0);  // it does drive
  }
}

TEST(UnitSimFleet, MessagesOfAFleetAreOneSmsEachWithUniqueIds) {
  Fleet fleet(6, 99);
  QSet<QString> ids;
  QList<quint32> last(fleet.size(), 0);
  QSet<int> classes;
  QDateTime now = kStart;
  for (int round = 0; round < 150; ++round) {
    now = now.addSecs(45);
    for (int u = 0; u < fleet.size(); ++u) {
      const QString m = fleet.NextMessage(u, now);
      ExpectWellFormed(m);
      const core::message_info info = core::ParseMessage(fleet.unit(u).phone(), m);
      classes << info.ClassMessage;
      const auto seq = SequenceOf(m);
      ASSERT_TRUE(seq);
      EXPECT_GT(*seq, last[u]);
      last[u] = *seq;
      const QString id = fleet.unit(u).phone() + '/' + QString::number(*seq);
      EXPECT_FALSE(ids.contains(id)) << id.toStdString();
      ids << id;
    }
  }
  EXPECT_EQ(classes, (QSet<int>{kAlarmClass, kDevParamClass, kInfoClass, kGpsClass}));
}

TEST(UnitSimFleet, UnitsHaveDistinctPhonesAndImsis) {
  Fleet fleet(300, 5);
  QSet<QString> phones, imsis;
  const QRegularExpression phone("^\\+\\d{12}$"), imsi("^\\d{15}$");
  for (int i = 0; i < fleet.size(); ++i) {
    EXPECT_TRUE(phone.match(fleet.unit(i).phone()).hasMatch()) << fleet.unit(i).phone().toStdString();
    EXPECT_TRUE(imsi.match(fleet.unit(i).imsi()).hasMatch()) << fleet.unit(i).imsi().toStdString();
    phones << fleet.unit(i).phone();
    imsis << fleet.unit(i).imsi();
    EXPECT_EQ(fleet.findByPhone(fleet.unit(i).phone()), &fleet.unit(i));
  }
  EXPECT_EQ(phones.size(), fleet.size());
  EXPECT_EQ(imsis.size(), fleet.size());
  EXPECT_EQ(fleet.findByPhone("+000000000000"), nullptr);
  const Unit single = Unit::FromSeed(11);
  EXPECT_TRUE(phone.match(single.phone()).hasMatch());
  EXPECT_TRUE(imsi.match(single.imsi()).hasMatch());
}

TEST(UnitSimCommands, AnswersAreCommandGroupsOfType1) {
  struct Case {
    const char* command;
    QStringList answers;  // expected payload prefix of each answer group
    int fields;           // fields of the first answer, -1 to skip
  };
  const QList<Case> cases = {
      {"#1#02#00#1", {"1,"}, 8},
      {"#1#02#00#2", {"2,"}, 6},
      {"#1#02#00#7", {"7,21,1,I,"}, 8},
      {"#1#02#00#41,0", {"41,0,"}, 5},
      {"#1#02#00#43,2", {"43,2,"}, 5},
      {"#1#02#00#56,3,0", {"57,3,0"}, 3},
      {"#1#02#00#49,3", {"49,3,"}, 6},
      {"#1#02#00#55,0", {"55,"}, 9},
      {"#1#02#00#53,0", {"53,0,2,"}, 7},
      {"#1#02#00#28,0", {"28,0,"}, 15},
      {"#1#02#00#28,1", {"28,1,120507,103000,"}, 15},
      {"#1#02#00#28,4", {"28,4,"}, 4},
      {"#1#02#00#30,0", {"30,0,"}, 3},
      {"#1#02#00#30,1", {"30,1,"}, 3},
      {"#1#02#00#3#1#02#00#28,2\r\n#1#02#00#4", {"3,", "28,2,"}, 2},
      {"#1#02#00#24,1", {}, -1},
      {"#1#02#00#99,1", {}, -1},
      {"#1#02#00#28,9", {}, -1},
      {"#1#04#00#1", {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Unit unit = Unit::FromSeed(3);
    const QStringList messages = unit.Answer(QString::fromLatin1(c.command), kStart);
    if (c.answers.isEmpty()) {
      EXPECT_TRUE(messages.isEmpty());
      continue;
    }
    ASSERT_EQ(messages.size(), 1);
    ExpectWellFormed(messages[0]);
    EXPECT_EQ(core::ParseMessage(unit.phone(), messages[0]).ClassMessage, kCommandClass);
    const QStringList frames = core::SplitFrames(messages[0]);
    ASSERT_EQ(frames.size(), 4 * c.answers.size());
    for (qsizetype g = 0; g < c.answers.size(); ++g) {
      EXPECT_EQ(frames[g * 4 + 1].toInt(), kCommandClass);
      EXPECT_EQ(frames[g * 4 + 2].toInt(), 1);
      EXPECT_TRUE(frames[g * 4 + 3].startsWith(c.answers[g])) << frames[g * 4 + 3].toStdString();
    }
    if (c.fields >= 0) {
      EXPECT_EQ(core::SplitFields(frames[3]).size(), c.fields);
    }
  }
}

TEST(UnitSimCommands, WritesAreKeptAndReadBack) {
  Unit unit = Unit::FromSeed(4);
  const auto payload = [&](const QString& command) {
    const QStringList m = unit.Answer(command, kStart);
    return m.size() == 1 ? PayloadOfGroup(m[0], 0) : QString();
  };
  EXPECT_EQ(payload("#1#02#00#5,2,\"apn\",\"u\",\"p\""), "5,2,apn,u,p");
  EXPECT_EQ(payload("#1#02#00#5"), "5,2,apn,u,p");
  EXPECT_EQ(payload("#1#02#00#50,1,\"A\",\"B\",\"C\",\"D\""), "51,1,A,B,C,D");
  EXPECT_EQ(payload("#1#02#00#51,1"), "51,1,A,B,C,D");
  EXPECT_EQ(payload("#1#02#00#51,0"), "51,0,INPUT1,INPUT2,INPUT3,INPUT4");
  EXPECT_EQ(payload("#1#02#00#56,4,1,\"+799900000009\""), "57,4,1");
  EXPECT_EQ(payload("#1#02#00#54,\"5541.0000\",N,\"03731.0000\",E,\"5542.0000\",N,\"03732.0000\",E"),
            "55,5541.0000,N,03731.0000,E,5542.0000,N,03732.0000,E");
  // The GPS information answer reports where the unit is.
  unit.Gps(kStart);
  const QStringList gps = core::SplitFields(payload("#1#02#00#28,1"));
  ASSERT_EQ(gps.size(), 15);
  EXPECT_EQ(gps[5], "N");
  EXPECT_EQ(gps[7], "E");
  EXPECT_NEAR(DegreesOf(QString(gps[4]).remove('.'), 2), unit.position().latitude, 1e-5);
  EXPECT_NEAR(DegreesOf(QString(gps[6]).remove('.'), 3), unit.position().longitude, 1e-5);
}

// Many commands in one text: the answers spread over several SMS, none cut.
TEST(UnitSimCommands, LongAnswersSpreadOverSeveralMessages) {
  Unit unit = Unit::FromSeed(8);
  QString command;
  for (int k = 0; k <= 4; ++k) command += QStringLiteral("#1#02#00#49,%1").arg(k);
  command += "#1#02#00#28,0#1#02#00#6";
  const QStringList messages = unit.Answer(command, kStart);
  ASSERT_GT(messages.size(), 1);
  int groups = 0;
  QSet<quint32> ids;
  for (const QString& m : messages) {
    ExpectWellFormed(m);
    const QStringList frames = core::SplitFrames(m);
    for (qsizetype g = 0; g < frames.size(); g += 4) {
      EXPECT_EQ(frames[g + 1].toInt(), kCommandClass);
      EXPECT_EQ(frames[g + 2].toInt(), 1);
      ++groups;
    }
    ids << *SequenceOf(m);
  }
  EXPECT_EQ(groups, 7);
  EXPECT_EQ(ids.size(), messages.size());
}

TEST(UnitSimFiles, MessageFileHasTheIntakeForm) {
  const QString imsi = "250991234567890";
  const QString message = "#1#04#00#12050710300003055451299N037365611E";
  const MessageFile f = MakeMessageFile(QDateTime(QDate(2007, 5, 12), QTime(10, 30, 5)), imsi, message);
  EXPECT_EQ(f.name, "070512103005_250991234567890.SMG");
  EXPECT_EQ(f.name.lastIndexOf('.'), 28);
  EXPECT_EQ(f.content, message.toLatin1() + "\r\n");
  Fleet fleet(3, 1);
  const QRegularExpression form("^\\d{12}_\\d{15}\\.SMG$");
  for (int i = 0; i < fleet.size(); ++i)
    EXPECT_TRUE(form.match(MessageFileName(kStart.addSecs(i), fleet.unit(i).imsi())).hasMatch());

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString error;
  ASSERT_TRUE(WriteMessageFile(dir.path(), f, &error)) << error.toStdString();
  QFile in(dir.filePath(f.name));
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  EXPECT_EQ(in.readAll(), f.content);
  EXPECT_FALSE(WriteMessageFile(dir.filePath("missing"), f, &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST(UnitSimFleet, SameSeedGivesTheSameSequence) {
  const auto run = [](quint64 seed) {
    Fleet fleet(4, seed);
    QStringList out;
    QDateTime now = kStart;
    for (int i = 0; i < 60; ++i) {
      now = now.addSecs(37);
      for (int u = 0; u < fleet.size(); ++u) out << fleet.unit(u).phone() << fleet.NextMessage(u, now);
      out << fleet.unit(i % 4).Answer(QStringLiteral("#1#02#00#28,%1").arg(i % 3), now);
    }
    return out;
  };
  EXPECT_EQ(run(17), run(17));
  EXPECT_NE(run(17), run(18));
  Unit a = Unit::FromSeed(9), b = Unit::FromSeed(9);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(a.NextMessage(kStart.addSecs(60 * i)), b.NextMessage(kStart.addSecs(60 * i)));
}
