// Canvas frame cost against stroke count: adding one segment and dot to a cached group must cost
// about the same with 10 points as with 20,000, and about what Cairo alone needs for them.
// Goals: BM_AddSegment/20000 within 1.5x of BM_RawCairoSegment and 1.2x of BM_AddSegment/10.
#include <benchmark/benchmark.h>
#include <cairo/cairo.h>

#include <cmath>
#include <filesystem>

#include "platform/render.h"

using namespace platform;

namespace {

constexpr int kScale = 2;
constexpr double kWidth = 10;
const Color kRed = Color::rgb(1, 0, 0);

// A hand-like path over the picture: small steps along a looping curve.
struct Pen {
  double t = 0;
  Point next() {
    t += 0.03;
    return {160 + 120 * std::cos(t), 160 + 120 * std::sin(1.3 * t)};
  }
};

struct Canvas {
  Stage stage;
  Renderer renderer{kScale};
  std::shared_ptr<Group> group;
  std::shared_ptr<Line> stroke;
  Pen pen;

  // `points` already drawn, as the drawing screen keeps them: per stroke one line, one dot per
  // point.
  bool dots = true;

  explicit Canvas(int points, bool withDots = true) : dots(withDots) {
    stage.scenes().insert(RectShape::create(0, 0, kContentWidth, kContentHeight));
    group = stage.scenes().insert(Group::create());
    group->setPosition(0, 105);
    group->setClip(Rect{0, 0, 320, 320});
    group->insert(RectShape::create(0, 0, 320, 320))->setFillColor(Color::rgb(0.8, 0.7, 0.6));
    group->setCacheAsLayer(true);
    for (int i = 0; i < points; ++i) {
      if (i % 100 == 0) stroke = nullptr;
      add();
    }
    renderer.render(stage);
  }
  void add() {
    const Point p = pen.next();
    if (!stroke) {
      stroke = group->insert(Line::create({p}, kWidth, kRed));
    } else {
      stroke->append(p);
    }
    if (dots) group->insert(Circle::create(p.x, p.y, kWidth / 2, kRed));
  }
};

void BM_AddSegment(benchmark::State& state) {
  Canvas canvas(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    canvas.add();
    benchmark::DoNotOptimize(canvas.renderer.render(canvas.stage));
  }
}
BENCHMARK(BM_AddSegment)->Arg(10)->Arg(1000)->Arg(20000);

void BM_RawCairoSegment(benchmark::State& state) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(kContentWidth) * kScale,
                                 static_cast<int>(kContentHeight) * kScale);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, kScale, kScale);
  cairo_set_line_width(cr, kWidth);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_source_rgb(cr, 1, 0, 0);
  Pen pen;
  Point last = pen.next();
  for (auto _ : state) {
    const Point p = pen.next();
    cairo_move_to(cr, last.x, last.y + 105);
    cairo_line_to(cr, p.x, p.y + 105);
    cairo_stroke(cr);
    cairo_arc(cr, p.x, p.y + 105, kWidth / 2, 0, 2 * M_PI);
    cairo_fill(cr);
    last = p;
  }
  cairo_surface_flush(surface);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_RawCairoSegment);

void BM_FullFrame(benchmark::State& state) {
  Canvas canvas(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    canvas.stage.invalidateAll();  // also rebuilds the canvas layer
    benchmark::DoNotOptimize(canvas.renderer.render(canvas.stage));
  }
}
BENCHMARK(BM_FullFrame)->Arg(20000)->Unit(benchmark::kMillisecond);

// The same strokes as lines alone: their round joins already paint a dot at every point.
void BM_FullFrameLinesOnly(benchmark::State& state) {
  Canvas canvas(static_cast<int>(state.range(0)), false);
  for (auto _ : state) {
    canvas.stage.invalidateAll();
    benchmark::DoNotOptimize(canvas.renderer.render(canvas.stage));
  }
}
BENCHMARK(BM_FullFrameLinesOnly)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_CaptureJpeg(benchmark::State& state) {
  Canvas canvas(1000);
  const auto file = std::filesystem::temp_directory_path() / "quillora_bench_group.jpg";
  for (auto _ : state) benchmark::DoNotOptimize(capture(*canvas.group, file, kScale));
  std::filesystem::remove(file);
}
BENCHMARK(BM_CaptureJpeg)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
