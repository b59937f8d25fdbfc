// The drawing screen as the game ships it, on the headless backend at scale 2: a touch goes
// through the engine (hit testing past the buttons and the strip to the screen's listener) to
// the canvas, and the frame it causes is rendered. Against it, in the same run, the canvas alone
// on a bare stage (BM_CanvasAloneMove, what bench_render's BM_AddSegment measures), and a raw
// TurboJPEG encode of the 640 x 640 pixels that "Send" captures.
// Goals: BM_DrawMove/20000 within 1.2x of /100 and under 4 ms; BM_Undo/20000 under 50 ms; BM_Send
// at either scale under 30 ms and within 1.5x of BM_RawJpeg640. The drawing is kept on the device whenever a
// finger lifts (BM_FingerUp), against its bytes made and written straight (BM_RawKeep), and it
// comes back when the player returns to the screen (BM_Return); these count the time the disk
// takes, as the player waits for it.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cmath>
#include <vector>

#include "api/pictures.h"
#include "draw_fixture.h"
#include "pen.h"
#include "services.h"
#include "storage/storage.h"
#include "storage/unsent_drawing.h"

using namespace drawtest;

namespace {

constexpr int kStrokePoints = 100;  // a stroke of a few seconds' drawing

// The screen with its picture and `points` drawn in strokes of kStrokePoints, red and 10 wide,
// its frames at `scale`.
struct Screen {
  Draw d;
  Pen pen{.centreX = 150, .radiusX = 110};  // clear of the brush panel
  int inStroke = 0;
  explicit Screen(int points, int scale = 2) : d(false, scale) {
    d.enter();
    d.pictureArrives(platform::Color::rgb(0.8, 0.65, 0.55));
    EXPECT_TRUE(d.game.tapNamed("swatch1"));
    for (int i = 0; i < points; ++i) move();
    end();
    d.game.engine().render();
  }
  // One point of the finger: the first of a stroke begins it. True when it ended the stroke.
  bool move() {
    const Point p = pen.next();
    d.touch(inStroke == 0 ? TouchPhase::Began : TouchPhase::Moved, p.x, p.y);
    if (++inStroke < kStrokePoints) return false;
    end();
    return true;
  }
  void end() {
    d.touch(TouchPhase::Ended, 0, 0);
    inStroke = 0;
  }
  bool render() { return d.game.engine().render(); }
};

// Each stroke drawn is undone, untimed, so the drawing holds N points (to N + 99), not N plus
// every point drawn so far.
void BM_DrawMove(benchmark::State& state) {
  Screen screen(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const bool ended = screen.move();
    benchmark::DoNotOptimize(screen.render());
    if (!ended) continue;
    state.PauseTiming();
    screen.d.canvas()->undo();
    screen.render();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DrawMove)->Arg(100)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// The canvas alone over the same picture, its touches handed to it directly.
void BM_CanvasAloneMove(benchmark::State& state) {
  platform::Stage stage;
  platform::Renderer renderer(2);
  stage.scenes().insert(platform::RectShape::create(0, 0, 320, 480));
  auto canvas = stage.scenes().insert(platform::Canvas::create());
  canvas->setArea({0, 110, 320, 310});
  canvas->setColor(platform::Color::rgb(1, 0, 0));
  Screen pictured(0);  // for the same picture file
  auto picture = platform::Image::fromPath(
      *pictured.d.game.engine().files().path(api::kTheirPhotoFile, platform::Folder::Temporary),
      320, 320);
  picture->setAnchor(0.5, 0.5);
  picture->setPosition(160, 265);
  canvas->setPicture(picture);
  renderer.render(stage);
  Pen pen{.centreX = 150, .radiusX = 110};  // clear of the brush panel
  int inStroke = 0;
  auto move = [&] {
    const Point p = pen.next();
    canvas->touch({inStroke == 0 ? TouchPhase::Began : TouchPhase::Moved, p.x, p.y});
    if (++inStroke < kStrokePoints) return false;
    canvas->touch({TouchPhase::Ended, p.x, p.y});
    inStroke = 0;
    return true;
  };
  for (int i = 0; i < state.range(0); ++i) move();
  renderer.render(stage);
  for (auto _ : state) {
    const bool ended = move();
    benchmark::DoNotOptimize(renderer.render(stage));
    if (!ended) continue;
    state.PauseTiming();  // as BM_DrawMove: the drawing stays at N points
    canvas->undo();
    renderer.render(stage);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CanvasAloneMove)->Arg(20000)->Unit(benchmark::kMicrosecond);

// "Undo" tapped and the frame it causes; the stroke is drawn again, untimed.
void BM_Undo(benchmark::State& state) {
  Screen screen(static_cast<int>(state.range(0)));
  const platform::Stroke newest = screen.d.canvas()->strokes().back();
  for (auto _ : state) {
    screen.d.game.tap("Undo");
    benchmark::DoNotOptimize(screen.render());
    state.PauseTiming();
    for (std::size_t i = 0; i < newest.points.size(); ++i) {  // a frame after every point
      const Point p = newest.points[i];
      screen.d.touch(i == 0 ? TouchPhase::Began : TouchPhase::Moved, p.x, p.y);
      screen.render();
    }
    screen.end();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Undo)->Arg(20000)->Unit(benchmark::kMicrosecond);

// "Send": the drawing layer captured to group.jpg and the multipart upload built and started, on
// a screen at scale 1 and at 2 (the capture is at 2 on both). Untimed, the upload fails and the
// player closes the message, so that "Send" takes the next tap.
void BM_Send(benchmark::State& state) {
  Screen screen(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    screen.d.game.tap("Send");
    state.PauseTiming();
    if (screen.d.uploads().size() != 1) state.SkipWithError("no upload");
    screen.d.game.failRequest("usercontents");
    screen.d.game.app().answerAlert(1);
    screen.d.game.network().clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Send)
    ->ArgNames({"points", "scale"})
    ->Args({20000, 1})
    ->Args({20000, 2})
    ->Unit(benchmark::kMillisecond);

// A finger lifted inside the area at the end of a stroke: the screen keeps the whole drawing.
void BM_FingerUp(benchmark::State& state) {
  Screen screen(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    const Point a = screen.pen.next(), b = screen.pen.next();
    screen.d.touch(TouchPhase::Began, a.x, a.y);
    screen.d.touch(TouchPhase::Moved, b.x, b.y);
    state.ResumeTiming();
    screen.d.touch(TouchPhase::Ended, b.x, b.y);
  }
  if (!readUnsentDrawing("31")) state.SkipWithError("nothing kept");
}
BENCHMARK(BM_FingerUp)
    ->Arg(100)
    ->Arg(20000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same drawing's bytes made and written atomically into the documents folder, straight.
void BM_RawKeep(benchmark::State& state) {
  Screen screen(static_cast<int>(state.range(0)));
  const auto& strokes = screen.d.canvas()->strokes();
  for (auto _ : state)
    services.files->writeAtomic("raw.drawing", platform::Folder::Documents,
                                encodeUnsentDrawing("1", "31", strokes),
                                platform::Files::Lasting::AppEnd);
}
BENCHMARK(BM_RawKeep)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Back on the screen with the drawing kept: entered, the drawing read back onto the canvas, and
// the first frame. Untimed, the player leaves again.
void BM_Return(benchmark::State& state) {
  Screen screen(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    screen.d.game.app().key("back");
    state.ResumeTiming();
    screen.d.enter();
    benchmark::DoNotOptimize(screen.render());
  }
  if (screen.d.canvas()->strokeCount() == 0 && state.range(0) > 0) state.SkipWithError("empty");
}
BENCHMARK(BM_Return)->Arg(0)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// TurboJPEG alone on the same 640 x 640 pixels, at the same quality.
void BM_RawJpeg640(benchmark::State& state) {
  Screen screen(20000);
  platform::Renderer renderer(2);
  renderer.render(screen.d.game.engine().stage());
  const int stride = renderer.stride();
  const unsigned char* square = renderer.pixels() + 105 * 2 * stride;
  tjhandle tj = tjInitCompress();
  for (auto _ : state) {
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, square, 640, stride, 640, TJPF_BGRA, &jpeg, &size, TJSAMP_420, 90,
                TJFLAG_ACCURATEDCT);
    benchmark::DoNotOptimize(size);
    tjFree(jpeg);
  }
  tjDestroy(tj);
}
BENCHMARK(BM_RawJpeg640)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);  // the fixture's assertions report through gtest
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
