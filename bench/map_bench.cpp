// The map on a 1920 x 1080 picture, on the offscreen platform:
//  - BM_BaseRedraw: the file layers drawn anew (white picture, then the
//    renderer's base pass into it, as the view draws its cached picture and
//    as a snapshot does) from a shapefile of 10,000 generated polylines of 100
//    vertices each (1,000,000 vertices; random roads whose segments are
//    a quarter of a pixel to two and a half pixels long at the full view),
//    black, width 1. Goal < 50 ms.
//  - BM_PanCachedBase: a map window dragged in the pan mode: a mouse move
//    and the window's paint, which only moves the cached picture of the
//    same base. Goal < 5 ms.
//  - BM_AddTrackAndPaint: a polyline of 100,000 points made in memory
//    added as a layer in the desk's track style (yellow, width 2) and the
//    window painted over the cached base. Goal < 30 ms.
// Each row gives the mean in ms and its goal in the label; a goal missed
// says so there. QUILLMAR_BENCH_MAP_IMAGE=<file.png> saves the base picture.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "bench/BenchFailure.h"
#include "platform/map/MapModel.h"
#include "platform/map/MapRenderer.h"
#include "platform/map/MapView.h"
#include "platform/map/tests/ShapefileFixture.h"

#include <shapefil.h>

namespace {

using platform::map::MapBox;
using platform::map::MapModel;
using platform::map::MapPoint;
using platform::map::MapRenderer;
using platform::map::MapView;
using platform::map::Shape;
using platform::map::Shapefile;
using platform::map::Viewport;
using platform::map::testing::Coords;

constexpr QSize kPicture(1920, 1080);
const MapBox kWorld{0, 0, 40, 22.5};  // the picture's aspect: nothing is fitted away
constexpr double kPixel = 40.0 / 1920;
constexpr int kRoads = 10000, kRoadVertices = 100, kTrackPoints = 100000;

// A wandering line of `n` vertices inside the world, steps in pixels.
Coords Wander(std::mt19937& rng, int n, double minStep, double maxStep) {
  std::uniform_real_distribution<double> u(0, 1);
  std::normal_distribution<double> turn(0, 0.12);
  double x = kWorld.xMin + u(rng) * kWorld.width(), y = kWorld.yMin + u(rng) * kWorld.height();
  double heading = u(rng) * 2 * std::numbers::pi;
  Coords line;
  line.reserve(std::size_t(n));
  for (int i = 0; i < n; ++i) {
    line.emplace_back(x, y);
    heading += turn(rng);
    const double step = (minStep + u(rng) * (maxStep - minStep)) * kPixel;
    x += step * std::cos(heading);
    y += step * std::sin(heading);
    // Turn back at the edges of the world.
    if (x < kWorld.xMin || x > kWorld.xMax) heading = std::numbers::pi - heading, x = std::clamp(x, kWorld.xMin, kWorld.xMax);
    if (y < kWorld.yMin || y > kWorld.yMax) heading = -heading, y = std::clamp(y, kWorld.yMin, kWorld.yMax);
  }
  return line;
}

// The base shapefile, its model and a window on it, made once.
struct World {
  platform::map::testing::ShapefileFixture fx;
  MapModel model;
  std::unique_ptr<MapView> view;
  Coords track;
  QString error;

  World() {
    std::mt19937 rng(19);
    std::vector<platform::map::testing::FixtureShape> roads(kRoads);
    for (auto& road : roads) road.parts = {Wander(rng, kRoadVertices, 0.25, 2.5)};
    auto sf = std::make_shared<Shapefile>();
    if (!sf->Open(fx.write("roads", SHPT_ARC, roads))) {
      error = sf->ErrorText();
      return;
    }
    model.AddLayer(sf, true);
    track = Wander(rng, kTrackPoints, 0.5, 3);
    view = std::make_unique<MapView>(model);
    view->resize(kPicture);
    view->show();
    QCoreApplication::processEvents();
    model.SetExtents(kWorld);
    view->repaint();
    if (view->size() != kPicture) error = QStringLiteral("the window is not 1920 x 1080");
  }
  static World& Get() {
    static World world;
    return world;
  }
};

// Times `work` per iteration (then runs `after`, untimed) and reports the
// mean against `goalMs`.
template <typename Work, typename After>
void Timed(benchmark::State& state, double goalMs, const char* what, Work&& work, After&& after) {
  double totalMs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    totalMs += took.count();
    state.SetIterationTime(took.count() / 1000);
    after();
  }
  const double meanMs = state.iterations() ? totalMs / double(state.iterations()) : 0;
  state.counters["ms"] = meanMs;
  state.counters["goal_ms"] = goalMs;
  char label[160];
  std::snprintf(label, sizeof label, "%s, goal < %.0f ms%s", what, goalMs, meanMs < goalMs ? "" : ": MISSED");
  state.SetLabel(label);
}

// Pixels of `image` (32 bits a pixel) that are / are not `colour`.
int Pixels(const QImage& image, QRgb colour, bool equal) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) n += (line[x] == colour) == equal;
  }
  return n;
}
void Nothing() {}

void BM_BaseRedraw(benchmark::State& state) {
  World& w = World::Get();
  if (!w.error.isEmpty()) return quillmar::bench::Fail(state, qPrintable(w.error));
  const MapRenderer renderer(w.model);
  const Viewport vp{w.model.Extents(), kPicture};
  QImage image(kPicture, QImage::Format_ARGB32_Premultiplied);
  Timed(state, 50, "1,000,000 vertices", [&] {
    image.fill(Qt::white);
    renderer.render(image, vp, platform::map::RenderPass::Base);
  }, Nothing);
  // A picture nearly blank would make the figure meaningless.
  if (Pixels(image, qRgb(255, 255, 255), false) < kPicture.width() * kPicture.height() / 10)
    return quillmar::bench::Fail(state, "the roads were not drawn");
  if (const QByteArray path = qgetenv("QUILLMAR_BENCH_MAP_IMAGE"); !path.isEmpty()) image.save(QString::fromLocal8Bit(path));
}
BENCHMARK(BM_BaseRedraw)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void Mouse(QWidget& view, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
  QMouseEvent e(type, QPointF(at), QPointF(view.mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                held, Qt::NoModifier);
  QCoreApplication::sendEvent(&view, &e);
}

void BM_PanCachedBase(benchmark::State& state) {
  World& w = World::Get();
  if (!w.error.isEmpty()) return quillmar::bench::Fail(state, qPrintable(w.error));
  w.view->SetCursorMode(platform::map::CursorPan);
  const QPoint from(960, 540);
  Mouse(*w.view, QEvent::MouseButtonPress, from, Qt::LeftButton);
  const int redraws = w.view->baseRedraws();
  int step = 0;
  Timed(state, 5, "drag of the cached base", [&] {
    ++step;
    Mouse(*w.view, QEvent::MouseMove, from + QPoint(step % 200, step % 120), Qt::LeftButton);
    w.view->repaint();
  }, Nothing);
  const bool redrawn = w.view->baseRedraws() != redraws;
  Mouse(*w.view, QEvent::MouseButtonRelease, from, Qt::NoButton);  // back where it started
  w.view->SetCursorMode(platform::map::CursorNone);
  if (redrawn) quillmar::bench::Fail(state, "the base was drawn again while dragged");
}
BENCHMARK(BM_PanCachedBase)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AddTrackAndPaint(benchmark::State& state) {
  World& w = World::Get();
  if (!w.error.isEmpty()) return quillmar::bench::Fail(state, qPrintable(w.error));
  w.view->repaint();
  const int redraws = w.view->baseRedraws();
  platform::map::LayerStyle trackStyle;
  trackStyle.lineColor = 0xFFFF;
  trackStyle.lineWidth = 2;
  int trackPixels = -1;
  int h = -1;
  Timed(state, 30, "100,000 track points", [&] {
    auto sf = std::make_shared<Shapefile>();
    sf->CreateNew(QStringLiteral("track"), platform::map::ShapePolyline);
    sf->StartEditingShapes();
    Shape s;
    s.points.reserve(w.track.size());
    for (auto [x, y] : w.track) s.points.push_back(MapPoint{x, y, {}});
    sf->InsertShape(std::move(s), 0);
    h = w.model.AddLayer(sf, true);
    w.model.SetLayerStyle(h, trackStyle);
    w.view->repaint();
  }, [&] {
    if (trackPixels < 0)
      trackPixels = Pixels(w.view->grab().toImage().convertToFormat(QImage::Format_RGB32), qRgb(255, 255, 0), true);
    w.model.RemoveLayer(h);
  });
  if (w.view->baseRedraws() != redraws) quillmar::bench::Fail(state, "the base was drawn again with the track");
  else if (trackPixels < 10000) quillmar::bench::Fail(state, "the track was not drawn");
}
BENCHMARK(BM_AddTrackAndPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
