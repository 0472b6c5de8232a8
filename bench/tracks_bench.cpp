// The abonents' tracks, in the desk's time zone Europe/Moscow:
//  - BM_DecodeGpsBlock: blocks of 30 points (an SMS) and of 999 points, as a
//    unit moving a few metres a second sends them (2 to 4 changed digits a
//    point), decoded to points with local times. Goal >= 1,000,000 points/s.
//  - BM_Append10000Locked: 10,000 points in blocks of 25 for 10 abonents,
//    decoded, drawn into their point and track layers with keys, labels and
//    the last-point style and centred on, while the map is locked, as the
//    dispatch does without a centring delay. Goal < 100 ms.
//  - BM_DayTrack: one abonent's day at a point a second, 86,400 points each
//    drawn by itself; the time per point of the first and of the last
//    thousand. Goal: the last thousand no dearer than twice the first.
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QTimeZone>

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/BenchFailure.h"
#include "desk/processing/data/tests/ProcessFixture.h"
#include "desk/processing/protocol/GpsBlock.h"
#include "desk/processing/tracks/GpsTrackHandlers.h"
#include "desk/processing/tracks/tests/TrackFixture.h"
#include "desk/shell/TimeBase.h"

namespace {

using Clock = std::chrono::steady_clock;

const QTimeZone& Zone() {
  static const QTimeZone zone("Europe/Moscow");
  return zone;
}

using desk::testing::GpsBlockText;
using Units = desk::testing::MinuteUnits;

// A wandering track from Moscow, a few metres a step.
std::vector<Units> Wander(std::mt19937& rng, int n) {
  std::uniform_int_distribution<int> step(-40, 40);
  Units at{55 * 600000 + 45 * 10000 + 1299, 37 * 600000 + 36 * 10000 + 5611};
  std::vector<Units> points;
  points.reserve(std::size_t(n));
  for (int i = 0; i < n; ++i) {
    points.push_back(at);
    at.lat += step(rng);
    at.lon += step(rng);
  }
  return points;
}

// The block of the points, dated 12 May 2007 10:30:00 UTC plus `startSeconds`.
QString Block(const std::vector<Units>& points, std::size_t from, std::size_t count, int interval,
              int startSeconds = 0) {
  const QDateTime t = QDateTime(QDate(2007, 5, 12), QTime(10, 30), QTimeZone::utc()).addSecs(startSeconds);
  return GpsBlockText(t, interval, points, from, count);
}

void BM_DecodeGpsBlock(benchmark::State& state) {
  const int n = int(state.range(0));
  std::mt19937 rng(7);
  const QString text = Block(Wander(rng, n), 0, std::size_t(n), 1);
  int decoded = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    const protocol::GpsBlock block = protocol::DecodeGpsBlock(text, Zone());
    decoded = int(block.points.size());
    benchmark::DoNotOptimize(block.points.data());
  }
  const std::chrono::duration<double> took = Clock::now() - start;
  if (decoded != n) return quillmar::bench::Fail(state, "the block did not decode whole");
  state.SetItemsProcessed(state.iterations() * n);
  const double perSecond = double(state.iterations()) * n / std::max(1e-9, took.count());
  state.counters["points_per_s"] = perSecond;
  state.SetLabel(perSecond >= 1e6 ? "goal >= 1,000,000 points/s" : "goal >= 1,000,000 points/s: MISSED");
}
BENCHMARK(BM_DecodeGpsBlock)->Arg(30)->Arg(250)->Arg(999);

// Abonents with their layers on an empty map, in a host without windows.
struct Desk {
  explicit Desk(int abonents) {
    host.setting.Set_Object_Label = true;  // the dearest drawing: a label a point
    for (int i = 0; i < abonents; ++i) {
      phones.push_back(QStringLiteral("+7900%1").arg(i, 7, 10, QChar(u'0')));
      desk::testing::AddAbonentLayers(host.map, phones.back(), host.styles);
    }
  }
  desk::testing::HostStub host;
  desk::ManualTimeBase time;
  desk::GpsTrackHandlers gps{host, time, Zone()};
  std::vector<QString> phones;
};

int VerticesOf(desk::testing::HostStub& host, const QString& phone) {
  const int h = host.FindAbonentLayer(phone, platform::map::ShapePolyline);
  const platform::map::Shapefile* track = host.map.GetObject(h);
  return track && track->NumShapes() ? int(track->shape(0)->points.size()) : 0;
}

void BM_Append10000Locked(benchmark::State& state) {
  constexpr int kAbonents = 10, kBlock = 25, kPoints = 10000;
  std::mt19937 rng(11);
  std::vector<std::vector<QString>> blocks(kAbonents);
  for (int a = 0; a < kAbonents; ++a) {
    const std::vector<Units> track = Wander(rng, kPoints / kAbonents);
    for (int from = 0; from < kPoints / kAbonents; from += kBlock)
      blocks[std::size_t(a)].push_back(Block(track, std::size_t(from), kBlock, 10, from * 10));
  }
  double totalMs = 0;
  bool whole = true;
  for (auto _ : state) {
    Desk desk(kAbonents);
    const auto start = Clock::now();
    {
      platform::map::MapWindowLock lock(desk.host.map);
      for (std::size_t b = 0; b < blocks[0].size(); ++b)
        for (int a = 0; a < kAbonents; ++a) desk.gps.DecodeGpsBlock(desk.phones[std::size_t(a)], blocks[std::size_t(a)][b]);
    }
    const std::chrono::duration<double, std::milli> took = Clock::now() - start;
    totalMs += took.count();
    state.SetIterationTime(took.count() / 1000);
    for (const QString& phone : desk.phones) whole = whole && VerticesOf(desk.host, phone) == kPoints / kAbonents;
  }
  if (!whole) return quillmar::bench::Fail(state, "not every point reached its track");
  const double meanMs = totalMs / double(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["ms"] = meanMs;
  char label[120];
  std::snprintf(label, sizeof label, "10,000 points, 10 tracks, goal < 100 ms%s", meanMs < 100 ? "" : ": MISSED");
  state.SetLabel(label);
}
BENCHMARK(BM_Append10000Locked)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DayTrack(benchmark::State& state) {
  constexpr int kDay = 86400, kThousand = 1000;
  std::mt19937 rng(13);
  const std::vector<Units> track = Wander(rng, kDay);
  struct Point {
    QDateTime time;
    double lat, lon;
  };
  std::vector<Point> points;
  points.reserve(kDay);
  const QDateTime start = QDateTime(QDate(2007, 5, 12), QTime(0, 0), QTimeZone::utc()).toTimeZone(Zone());
  for (int i = 0; i < kDay; ++i)
    points.push_back({start.addSecs(i), track[std::size_t(i)].lat / 600000.0, track[std::size_t(i)].lon / 600000.0});

  double firstUs = 0, lastUs = 0;
  bool whole = true;
  for (auto _ : state) {
    Desk desk(1);
    const QString& phone = desk.phones[0];
    desk::TrackMap& tracks = desk.gps.Tracks();
    double first = 0, last = 0;
    for (int i = 0; i < kDay; ++i) {
      const auto mode = i + 1 == kDay ? protocol::GpsPointMode::Last : protocol::GpsPointMode::Middle;
      const auto t0 = Clock::now();
      tracks.DrawTrackPoint(phone, mode, points[std::size_t(i)].time, points[std::size_t(i)].lat,
                            points[std::size_t(i)].lon);
      const std::chrono::duration<double, std::micro> took = Clock::now() - t0;
      if (i < kThousand) first += took.count();
      if (i >= kDay - kThousand) last += took.count();
    }
    firstUs += first / kThousand;
    lastUs += last / kThousand;
    whole = whole && VerticesOf(desk.host, phone) == kDay;
  }
  if (!whole) return quillmar::bench::Fail(state, "not every point reached the track");
  const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["first_1000_us_per_point"] = firstUs / n;
  state.counters["last_1000_us_per_point"] = lastUs / n;
  const bool flat = lastUs <= 2 * firstUs;
  state.SetLabel(flat ? "86,400 points, goal: last thousand <= 2 x first" : "86,400 points: the cost per point grew");
}
BENCHMARK(BM_DayTrack)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
