// The drawing canvas as the game ships it (platform::Canvas over a photo, at scale 2), against
// Cairo alone doing the least work for the same result.
// Goals: adding a point costs the same with 10 points drawn as with 20,000 (BM_AddSegment/20000
// within 1.2x of /10, and 1.5x of BM_RawCairoSegment); so does undo (BM_Undo/20000 within 1.2x
// of BM_Undo/10, under 1 ms: BM_RawCairoUndo, the pixels copied back once, is the floor beneath
// it, not a goal); no undo of twenty in a row stalls a frame (BM_UndoTwentyInARow's slowest under
// 16 ms); painting everything from scratch costs what Cairo alone does (BM_FullFrame/20000 within
// 1.2x of BM_RawCairoFullFrame); a capture takes a few ms at most (BM_CaptureJpeg under 3 ms);
// a frame of the guesser's replay costs the same for a drawing of 20,000 points as for one of
// 100, under 4 ms (BM_ReplayFrame/20000 within 1.2x of /100), and the record it plays takes a few
// bytes a point (BM_RecordBytes, its bytes_per_point).
#include <benchmark/benchmark.h>
#include <cairo/cairo.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "pen.h"
#include "platform/canvas.h"
#include "platform/render.h"
#include "platform/stroke_player.h"
#include "play/replay_clock.h"
#include "quillora/stroke_record.h"

using namespace platform;

namespace {

constexpr int kScale = 2;
constexpr double kWidth = 10;
constexpr int kStrokePoints = 100;  // a stroke of a few seconds' drawing
const Color kRed = Color::rgb(1, 0, 0);
const Rect kArea{0, 110, 320, 310};

// A 640 x 640 JPEG photo, made once.
const std::filesystem::path& photoFile() {
  static const std::filesystem::path file = [] {
    auto path = std::filesystem::temp_directory_path() /
                ("quillora_bench_photo_" + std::to_string(::getpid()) + ".jpg");
    auto g = Group::create();
    for (int i = 0; i < 32; ++i)
      g->insert(RectShape::create(0, i * 10, 320, 10))
          ->setFillColor(Color::rgb(0.3 + i * 0.02, 0.5 + (i % 3) * 0.1, 0.9 - i * 0.02));
    g->insert(Circle::create(160, 150, 100, Color::rgb(0.9, 0.75, 0.6)));
    capture(*g, path, kScale);
    return path;
  }();
  return file;
}

std::shared_ptr<Image> photo() {
  auto image = Image::fromPath(photoFile(), 320, 320);
  image->setAnchor(0.5, 0.5);
  image->setPosition(160, 265);
  return image;
}

// The photo decoded at the screen's scale, as a Cairo surface of its 640 x 640 pixels.
cairo_surface_t* photoPixels() {
  Stage stage;
  stage.scenes().insert(photo());
  Renderer renderer(kScale);
  renderer.render(stage);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320 * kScale, 320 * kScale);
  const int from = renderer.stride(), to = cairo_image_surface_get_stride(s);
  cairo_surface_flush(s);
  for (int y = 0; y < 320 * kScale; ++y)
    std::memcpy(cairo_image_surface_get_data(s) + y * to,
                renderer.pixels() + (y + 105 * kScale) * from, 320 * kScale * 4);
  cairo_surface_mark_dirty(s);
  return s;
}

// The drawing screen's layers: a background, and the canvas with the photo beneath the strokes.
struct Screen {
  Stage stage;
  Renderer renderer{kScale};
  std::shared_ptr<Canvas> canvas;
  Pen pen;
  int inStroke = 0;

  // `points` drawn, in strokes of kStrokePoints.
  explicit Screen(int points) {
    stage.scenes().insert(RectShape::create(0, 0, kContentWidth, kContentHeight));
    canvas = stage.scenes().insert(Canvas::create());
    canvas->setArea(kArea);
    canvas->setColor(kRed);
    canvas->setLineWidth(kWidth);
    canvas->setPicture(photo());
    renderer.render(stage);
    for (int i = 0; i < points; ++i) add();
    canvas->touch({TouchPhase::Ended, 160, 265});
    inStroke = 0;
    renderer.render(stage);
  }
  // One point; true when it ended its stroke.
  bool add() {
    const Point p = pen.next();
    canvas->touch({inStroke == 0 ? TouchPhase::Began : TouchPhase::Moved, p.x, p.y});
    if (++inStroke < kStrokePoints) return false;
    canvas->touch({TouchPhase::Ended, p.x, p.y});
    inStroke = 0;
    return true;
  }
  // Draws `s` again, a frame after every point, as a finger would.
  void redraw(const Stroke& s) {
    for (std::size_t i = 0; i < s.points.size(); ++i) {
      canvas->touch({i == 0 ? TouchPhase::Began : TouchPhase::Moved, s.points[i].x, s.points[i].y});
      renderer.render(stage);
    }
    canvas->touch({TouchPhase::Ended, s.points.back().x, s.points.back().y});
  }
};

// Cairo's frame at the screen's scale, with the strokes' style.
struct RawFrame {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(kContentWidth) * kScale,
                                 static_cast<int>(kContentHeight) * kScale);
  cairo_t* cr = cairo_create(surface);
  RawFrame() {
    cairo_scale(cr, kScale, kScale);
    cairo_set_line_width(cr, kWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  }
  ~RawFrame() {
    cairo_surface_flush(surface);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  void stroke(const std::vector<Point>& points) {
    cairo_move_to(cr, points[0].x, points[0].y);
    for (const Point& p : points) cairo_line_to(cr, p.x, p.y);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_stroke(cr);
  }
};

std::vector<Point> penStroke(Pen& pen) {
  std::vector<Point> points;
  for (int i = 0; i < kStrokePoints; ++i) points.push_back(pen.next());
  return points;
}

// One touch point added to the drawing and shown. Each stroke drawn is undone, untimed, so the
// drawing holds N points (to N + 99), not N plus every point drawn so far.
void BM_AddSegment(benchmark::State& state) {
  Screen screen(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const bool ended = screen.add();
    benchmark::DoNotOptimize(screen.renderer.render(screen.stage));
    if (!ended) continue;
    state.PauseTiming();
    screen.canvas->undo();
    screen.renderer.render(screen.stage);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AddSegment)->Arg(10)->Arg(1000)->Arg(20000);

// The same point drawn straight with Cairo as the drawing's definition has it: segment and dot.
void BM_RawCairoSegment(benchmark::State& state) {
  RawFrame frame;
  cairo_t* cr = frame.cr;
  cairo_set_source_rgb(cr, 1, 0, 0);
  Pen pen;
  Point last = pen.next();
  for (auto _ : state) {
    const Point p = pen.next();
    cairo_move_to(cr, last.x, last.y);
    cairo_line_to(cr, p.x, p.y);
    cairo_stroke(cr);
    cairo_arc(cr, p.x, p.y, kWidth / 2, 0, 2 * M_PI);
    cairo_fill(cr);
    last = p;
  }
}
BENCHMARK(BM_RawCairoSegment);

// Undo of the newest stroke, the same 100 points over drawings of 10 and of 20,000 points, and
// the frame that shows it; the stroke is drawn again, untimed.
void BM_Undo(benchmark::State& state) {
  Screen screen(static_cast<int>(state.range(0)));
  Pen pen;
  const Stroke newest{kRed, kWidth, penStroke(pen)};
  screen.redraw(newest);
  for (auto _ : state) {
    screen.canvas->undo();
    benchmark::DoNotOptimize(screen.renderer.render(screen.stage));
    state.PauseTiming();
    screen.redraw(newest);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Undo)->Arg(10)->Arg(20000)->Unit(benchmark::kMicrosecond);

// The least the same undo can do: copy a picture of what lay beneath the newest stroke back into
// the frame, only over the stroke's pieces (each run of 32 segments, as wide as the brush), the
// way the canvas copies it back.
void BM_RawCairoUndo(benchmark::State& state) {
  RawFrame frame;
  cairo_surface_t* beneath = photoPixels();
  Pen pen;
  const std::vector<Point> stroke = penStroke(pen);
  std::vector<Rect> pieces;
  for (std::size_t from = 0; from + 1 < stroke.size(); from += 32) {
    Rect piece{stroke[from].x, stroke[from].y, 0, 0};
    for (std::size_t i = from; i <= std::min(from + 32, stroke.size() - 1); ++i)
      piece = piece.united(Rect{stroke[i].x, stroke[i].y, 0, 0});
    pieces.push_back(piece.expanded(kWidth / 2 + 1));
  }
  for (auto _ : state) {
    cairo_save(frame.cr);
    for (const Rect& r : pieces) cairo_rectangle(frame.cr, r.x, r.y, r.width, r.height);
    cairo_clip(frame.cr);
    cairo_set_operator(frame.cr, CAIRO_OPERATOR_SOURCE);
    cairo_identity_matrix(frame.cr);
    cairo_set_source_surface(frame.cr, beneath, 0, 105 * kScale);
    cairo_paint(frame.cr);
    cairo_restore(frame.cr);
    cairo_surface_flush(frame.surface);
  }
  cairo_surface_destroy(beneath);
}
BENCHMARK(BM_RawCairoUndo)->Unit(benchmark::kMicrosecond);

// Twenty undos in a row, past the strokes the canvas keeps apart for undo: per undo, and the
// slowest of them (slowest_ms), which is a frame the player waits for.
void BM_UndoTwentyInARow(benchmark::State& state) {
  Screen screen(static_cast<int>(state.range(0)));
  constexpr int kUndos = 20;
  const auto& all = screen.canvas->strokes();
  const std::vector<Stroke> newest(all.end() - kUndos, all.end());
  double slowest = 0;
  for (auto _ : state) {
    for (int i = 0; i < kUndos; ++i) {
      const auto start = std::chrono::steady_clock::now();
      screen.canvas->undo();
      benchmark::DoNotOptimize(screen.renderer.render(screen.stage));
      slowest = std::max(slowest, std::chrono::duration<double, std::milli>(
                                      std::chrono::steady_clock::now() - start)
                                      .count());
    }
    state.PauseTiming();
    for (const Stroke& s : newest) screen.redraw(s);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kUndos);
  state.counters["slowest_ms"] = slowest;
}
BENCHMARK(BM_UndoTwentyInARow)->Arg(20000)->Unit(benchmark::kMillisecond);

// The whole screen drawn again with the canvas painted from scratch (as when its picture is
// replaced, or an undo reaches past the strokes kept apart).
void BM_FullFrame(benchmark::State& state) {
  Screen screen(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    screen.stage.invalidateAll();
    screen.canvas->setPicture(photo());
    benchmark::DoNotOptimize(screen.renderer.render(screen.stage));
  }
}
BENCHMARK(BM_FullFrame)->Arg(20000)->Unit(benchmark::kMillisecond);

// The same picture painted straight with Cairo: background, photo, every stroke as one path.
void BM_RawCairoFullFrame(benchmark::State& state) {
  RawFrame frame;
  cairo_surface_t* picture = photoPixels();
  Pen pen;
  std::vector<std::vector<Point>> strokes;
  for (int i = 0; i < state.range(0) / kStrokePoints; ++i) strokes.push_back(penStroke(pen));
  for (auto _ : state) {
    cairo_set_source_rgb(frame.cr, 1, 1, 1);
    cairo_paint(frame.cr);
    cairo_save(frame.cr);
    cairo_identity_matrix(frame.cr);
    cairo_set_source_surface(frame.cr, picture, 0, 105 * kScale);
    cairo_paint(frame.cr);
    cairo_restore(frame.cr);
    for (const auto& s : strokes) frame.stroke(s);
    cairo_surface_flush(frame.surface);
  }
  cairo_surface_destroy(picture);
}
BENCHMARK(BM_RawCairoFullFrame)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_CaptureJpeg(benchmark::State& state) {
  Screen screen(1000);
  const auto file = std::filesystem::temp_directory_path() / "quillora_bench_group.jpg";
  for (auto _ : state) benchmark::DoNotOptimize(capture(*screen.canvas, file, kScale));
  std::filesystem::remove(file);
}
BENCHMARK(BM_CaptureJpeg)->Unit(benchmark::kMillisecond);

// A drawing of `points` points as a hand makes it, in strokes of kStrokePoints: a point every
// 16 ms (the touch events of a 60 Hz screen), 400 ms between strokes.
std::vector<Stroke> handDrawing(int points) {
  Pen pen;
  std::vector<Stroke> strokes;
  std::int64_t t = 0;
  for (int i = 0; i < points; ++i) {
    if (i % kStrokePoints == 0) {
      strokes.push_back({kRed, kWidth, {}, {}});
      if (i > 0) t += 400;
    }
    strokes.back().points.push_back(pen.next());
    strokes.back().times.push_back(t);
    t += 16;
  }
  return strokes;
}

// The guess screen's replay: the drawing played at its pace over the player's picture, 180
// points a side, with the progress bar beneath it.
struct Replay {
  Stage stage;
  Renderer renderer{kScale};
  std::shared_ptr<Canvas> canvas = Canvas::create();
  std::shared_ptr<RectShape> bar = RectShape::create(70, 227, 0, 4);
  StrokePlayer player;
  play::ReplayClock clock;
  double atMs = 0;

  explicit Replay(int points)
      : player(canvas, handDrawing(points), {0, 105, 320, 320}, {70, 44, 180, 180}),
        clock(player.times()) {
    stage.scenes().insert(RectShape::create(0, 0, kContentWidth, kContentHeight));
    auto picture = Image::fromPath(photoFile(), 180, 180);
    picture->setPosition(70, 44);
    canvas->setPicture(picture);
    stage.scenes().insert(canvas);
    stage.scenes().insert(bar);
    renderer.render(stage);
  }
  // One frame at 30 frames a second: the points its 33 ms bring, and the bar.
  void frame() {
    atMs += 1000.0 / 30;
    player.showUpTo(clock.pointsAt(atMs));
    bar->setSize(180 * std::min(1.0, atMs / clock.durationMs()), 4);
    renderer.render(stage);
  }
};

// A frame half-way through the replay, where the points come as they do throughout it.
void BM_ReplayFrame(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  auto replay = std::make_unique<Replay>(points);
  auto toHalfWay = [&] {
    replay = std::make_unique<Replay>(points);
    while (replay->atMs < replay->clock.durationMs() / 2) replay->frame();
  };
  toHalfWay();
  for (auto _ : state) {
    if (replay->atMs >= replay->clock.durationMs()) {
      state.PauseTiming();
      toHalfWay();
      state.ResumeTiming();
    }
    replay->frame();
  }
  state.counters["points_per_frame"] =
      static_cast<double>(points) / (replay->clock.durationMs() / (1000.0 / 30));
}
BENCHMARK(BM_ReplayFrame)->Arg(100)->Arg(20000)->Unit(benchmark::kMicrosecond);

// The record of a hand's 20,000 points: its size, and what writing it costs.
void BM_RecordBytes(benchmark::State& state) {
  std::vector<quillora::wire::RecordStroke> record;
  for (const Stroke& s : handDrawing(20000)) {
    auto& out = record.emplace_back(quillora::wire::RecordStroke{255, 0, 0, 100, {}});
    for (std::size_t i = 0; i < s.points.size(); ++i)
      out.points.push_back({static_cast<std::int32_t>(std::lround(s.points[i].x * 10)),
                            static_cast<std::int32_t>(std::lround(s.points[i].y * 10)),
                            s.times[i]});
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = quillora::wire::encodeStrokeRecord(record).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes_per_point"] = static_cast<double>(bytes) / 20000;
}
BENCHMARK(BM_RecordBytes)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(photoFile());
  return 0;
}
