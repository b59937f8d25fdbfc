// The drawing canvas: which touches make which strokes, and that its cached pixels always show
// what drawing the same strokes afresh shows (while drawing, after undo, erase, a late picture).
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <fstream>
#include <iterator>

#include "picture_bytes.h"
#include "platform/canvas.h"
#include "platform/render.h"

using namespace platform;

namespace {

using Points = std::vector<Point>;
// How Cairo antialiases a pixel row (exact coverage, or 15 sample rows a pixel) depends on every
// edge in that row, so the same stroke's edge pixels may differ by 1/15 (17 levels) when other
// strokes lie in the same rows. Pieces of a stroke painted over each other differ by 40 to 60
// levels, and leftovers of a removed stroke by up to 255.
constexpr int kSame = 24;
const Rect kArea{0, 110, 320, 310};
const Color kRed = Color::rgb(1, 0, 0), kBlue = Color::rgb(0, 0, 1);

// A photo-like picture: coloured bands and a disc, as a 640 x 640 JPEG kept for the whole run.
const std::filesystem::path& photoFile() {
  static const struct File {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("quillora_canvas_photo_" + std::to_string(::getpid()) + ".jpg");
    File() {
      auto g = Group::create();
      for (int i = 0; i < 8; ++i)
        g->insert(RectShape::create(0, i * 40, 320, 40))
            ->setFillColor(Color::rgb(0.2 + i * 0.1, 0.5, 0.9 - i * 0.1));
      g->insert(Circle::create(160, 160, 90, Color::rgb(0.9, 0.75, 0.6)));
      capture(*g, path, 2);
    }
    ~File() {
      std::error_code ec;
      std::filesystem::remove(path, ec);
    }
  } file;
  return file.path;
}

std::shared_ptr<Image> photo() {
  auto image = Image::fromPath(photoFile(), 320, 320);
  image->setAnchor(0.5, 0.5);
  image->setPosition(160, 265);
  return image;
}

// A screen holding one canvas over a grey page, as the drawing screen has it.
struct Board {
  Stage stage;
  Renderer renderer;
  std::shared_ptr<Canvas> canvas;
  // shown: the first frame is drawn before anything else happens.
  explicit Board(bool withPhoto = true, bool shown = true, int scale = 2) : renderer(scale) {
    stage.scenes().insert(RectShape::create(0, 0, 320, 480))->setFillColor(Color::rgb(.5, .5, .5));
    canvas = stage.scenes().insert(Canvas::create());
    canvas->setArea(kArea);
    if (withPhoto) canvas->setPicture(photo());
    if (shown) renderer.render(stage);
  }
  bool touch(TouchPhase phase, double x, double y) { return canvas->touch({phase, x, y}); }
  // A stroke through `points` with a frame after every touch, as a finger draws it.
  void stroke(const Points& points, Color color = kRed, double width = 10) {
    canvas->setColor(color);
    canvas->setLineWidth(width);
    for (std::size_t i = 0; i < points.size(); ++i) {
      touch(i == 0 ? TouchPhase::Began : TouchPhase::Moved, points[i].x, points[i].y);
      renderer.render(stage);
    }
    touch(TouchPhase::Ended, points.back().x, points.back().y);
  }
  // Largest difference of one byte against the same strokes drawn afresh, in one frame.
  int differenceFromFresh() {
    renderer.render(stage);
    Board fresh(canvas->picture() != nullptr, false, renderer.scale());
    for (const Stroke& s : canvas->strokes()) {
      fresh.canvas->setColor(s.color);
      fresh.canvas->setLineWidth(s.width);
      for (std::size_t i = 0; i < s.points.size(); ++i)
        fresh.touch(i == 0 ? TouchPhase::Began : TouchPhase::Moved, s.points[i].x, s.points[i].y);
      fresh.touch(TouchPhase::Ended, s.points.back().x, s.points.back().y);
    }
    fresh.renderer.render(fresh.stage);  // everything painted in one go
    int worst = 0;
    for (int y = 0; y < renderer.pixelHeight(); ++y) {
      const std::uint8_t* a = renderer.pixels() + y * renderer.stride();
      const std::uint8_t* b = fresh.renderer.pixels() + y * fresh.renderer.stride();
      for (int x = 0; x < renderer.pixelWidth() * 4; ++x)
        worst = std::max(worst, std::abs(a[x] - b[x]));
    }
    return worst;
  }
  // The frame's colour at a content point, as 0-255 red, green, blue.
  std::array<int, 3> at(double x, double y) {
    renderer.render(stage);
    const std::uint8_t* p = renderer.pixels() + static_cast<int>(y * 2) * renderer.stride() +
                            static_cast<int>(x * 2) * 4;
    return {p[2], p[1], p[0]};
  }
};

// A wandering, self-crossing line of `n` points with steps of about `step` points.
Points scribble(int n, double cx, double cy, double step, double phase = 0) {
  Points p;
  for (int i = 0; i < n; ++i) {
    const double t = phase + i * step / 60;
    p.push_back({std::round((cx + 60 * std::sin(t * 2.1) + 25 * std::cos(t * 5.3)) * 4) / 4,
                 std::round((cy + 60 * std::cos(t * 1.7) + 25 * std::sin(t * 3.1)) * 4) / 4});
  }
  return p;
}

}  // namespace

TEST(WidgetsCanvas, TouchesBecomeStrokes) {
  using P = TouchPhase;
  struct Touch {
    P phase;
    double x, y;
  };
  struct Case {
    const char* what;
    std::vector<Touch> touches;
    std::vector<Points> strokes;
    bool inProgress = false;
    double right = 320;  // the area's right bound
  } cases[] = {
      {"a tap leaves a dot", {{P::Began, 50, 200}, {P::Ended, 50, 200}}, {{{50, 200}}}},
      {"equal points add nothing",
       {{P::Began, 50, 200},
        {P::Moved, 50, 200},
        {P::Moved, 60, 200},
        {P::Moved, 60, 200},
        {P::Moved, 60, 201},
        {P::Ended, 60, 201}},
       {{{50, 200}, {60, 200}, {60, 201}}}},
      {"a move with no stroke in progress adds nothing",
       {{P::Moved, 50, 200}, {P::Ended, 50, 200}},
       {}},
      {"cancelled finishes like ended",
       {{P::Began, 50, 200}, {P::Cancelled, 50, 200}, {P::Moved, 70, 200}},
       {{{50, 200}}}},
      {"leaving and coming back joins with one segment",
       {{P::Began, 50, 200},
        {P::Moved, 50, 150},
        {P::Moved, 50, 90},
        {P::Moved, 80, 60},
        {P::Moved, 120, 150},
        {P::Ended, 120, 150}},
       {{{50, 200}, {50, 150}, {120, 150}}}},
      {"a touch ending outside leaves its stroke for the next touch",
       {{P::Began, 50, 200},
        {P::Moved, 50, 130},
        {P::Ended, 50, 100},
        {P::Began, 200, 60},
        {P::Moved, 200, 300},
        {P::Ended, 200, 300}},
       {{{50, 200}, {50, 130}, {200, 300}}}},
      {"a touch beginning outside with no stroke draws nothing",
       {{P::Began, 200, 60}, {P::Moved, 200, 300}, {P::Ended, 200, 300}},
       {}},
      {"began while drawing starts a new stroke",
       {{P::Began, 50, 200}, {P::Moved, 60, 200}, {P::Began, 100, 300}, {P::Moved, 110, 300}},
       {{{50, 200}, {60, 200}}, {{100, 300}, {110, 300}}},
       true},
      {"the bounds are open",
       {{P::Began, 160, 110},
        {P::Began, 160, 420},
        {P::Began, 0, 200},
        {P::Began, 320, 200},
        {P::Began, 160, 110.5},
        {P::Moved, 160, 419.5}},
       {{{160, 110.5}, {160, 419.5}}},
       true},
      {"a narrowed right bound",
       {{P::Began, 280, 200}, {P::Began, 270, 200}},
       {{{270, 200}}},
       true,
       275},
      {"the open right bound", {{P::Began, 280, 200}}, {{{280, 200}}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.canvas->setArea({kArea.x, kArea.y, c.right, kArea.height});
    for (const Touch& t : c.touches) {
      board.touch(t.phase, t.x, t.y);
      board.renderer.render(board.stage);
    }
    std::vector<Points> got;
    for (const Stroke& s : board.canvas->strokes()) got.push_back(s.points);
    EXPECT_EQ(got, c.strokes);
    EXPECT_EQ(board.canvas->strokeInProgress(), c.inProgress);
    EXPECT_LE(board.differenceFromFresh(), kSame);  // ignored touches left no pixels either
  }
}

// Each point keeps when it came, from the drawing's first touch on; undo and erase take the
// times with their strokes, and a drawing put back goes on a second after its last time.
TEST(WidgetsCanvas, PointsKeepTheirTimes) {
  Board board;
  auto at = [&](TouchPhase phase, double x, std::int64_t ms) {
    board.canvas->touch({.phase = phase, .x = x, .y = 200, .timeMs = ms});
  };
  using Times = std::vector<std::int64_t>;
  at(TouchPhase::Began, 50, 5000);
  at(TouchPhase::Moved, 50, 5010);  // an equal point: no time either
  at(TouchPhase::Moved, 60, 5020);
  at(TouchPhase::Ended, 60, 5030);
  at(TouchPhase::Began, 100, 6000);
  at(TouchPhase::Ended, 100, 6000);
  ASSERT_EQ(board.canvas->strokeCount(), 2u);
  EXPECT_EQ(board.canvas->strokes()[0].times, (Times{0, 20}));
  EXPECT_EQ(board.canvas->strokes()[1].times, (Times{1000}));
  board.canvas->undo();
  at(TouchPhase::Began, 120, 7000);
  EXPECT_EQ(board.canvas->strokes().back().times, (Times{2000}));
  board.canvas->erase();
  at(TouchPhase::Began, 130, 7500);
  EXPECT_EQ(board.canvas->strokes()[0].times, (Times{2500}));

  // Put back: timed strokes keep their times, and the next touch comes a second after them.
  board.canvas->setStrokes(
      {{kRed, 10, {{50, 200}, {60, 200}}, {0, 300}}, {kBlue, 10, {{70, 200}}}});
  EXPECT_EQ(board.canvas->strokes()[0].times, (Times{0, 300}));
  EXPECT_TRUE(board.canvas->strokes()[1].times.empty());
  at(TouchPhase::Began, 80, 90000);
  at(TouchPhase::Moved, 90, 90040);
  EXPECT_EQ(board.canvas->strokes().back().times, (Times{1300, 1340}));
}

TEST(WidgetsCanvas, TouchesAreInContentCoordinates) {
  Board board;
  auto layer = board.stage.scenes().insert(Group::create());
  layer->setPosition(0, 50);
  layer->insert(board.canvas);
  EXPECT_FALSE(board.touch(TouchPhase::Began, 100, 150));  // y 100 on the canvas: outside
  EXPECT_TRUE(board.touch(TouchPhase::Began, 100, 200));
  EXPECT_EQ(board.canvas->strokes().at(0).points, (Points{{100, 150}}));
}

TEST(WidgetsCanvas, AStrokeKeepsTheColourAndWidthItBeganWith) {
  Board board;
  board.canvas->setColor(kBlue);
  board.canvas->setLineWidth(25);
  board.touch(TouchPhase::Began, 100, 200);
  board.canvas->setColor(kRed);
  board.canvas->setLineWidth(5);
  board.touch(TouchPhase::Moved, 200, 200);
  board.touch(TouchPhase::Ended, 200, 200);
  board.touch(TouchPhase::Began, 100, 300);
  const auto& s = board.canvas->strokes();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].color, kBlue);
  EXPECT_EQ(s[0].width, 25);
  EXPECT_EQ(s[1].color, kRed);
  EXPECT_EQ(s[1].width, 5);
  // 11 points below the first stroke's middle: inside its 25, outside a 5-point line.
  EXPECT_EQ(board.at(150, 211), (std::array<int, 3>{0, 0, 255}));
}

// Drawn a point at a time, a stroke paints what it paints drawn whole: antialiased once, not
// darkened where its pieces overlap, whatever the brush and however slow the finger.
TEST(WidgetsCanvas, DrawingPointByPointPaintsWhatTheWholeStrokePaints) {
  struct Case {
    double width, step;
  } cases[] = {{5, 0.5}, {10, 4}, {25, 1}, {25, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    Board board;
    board.stroke(scribble(150, 160, 265, c.step), kRed, c.width);
    EXPECT_LE(board.differenceFromFresh(), kSame);
  }
}

TEST(WidgetsCanvas, UndoShowsWhatDrawingTheRemainingStrokesShows) {
  Board board;
  const Color colors[] = {kRed, kBlue, Color::rgb(0, 0.6, 0), Color::white()};
  for (int i = 0; i < 45; ++i)
    board.stroke(scribble(20 + i % 7 * 15, 120 + i % 5 * 20, 230 + i % 3 * 30, 3, i), colors[i % 4],
                 5.0 + i % 4 * 5);
  board.stroke({{150, 260}});  // a tap on top of them all
  // Past the strokes kept apart for undo, twice, each time onto the older strokes painted anew.
  for (int undone = 1; undone <= 40; ++undone) {
    board.canvas->undo();
    SCOPED_TRACE(undone);
    EXPECT_LE(board.differenceFromFresh(), kSame);
  }
  // Drawing and undoing by turns: "d" draws a stroke, "u" undoes one.
  int drawn = 0;
  for (char step : std::string("dudduuddduduuu")) {
    if (step == 'd') {
      board.stroke(scribble(40, 100 + drawn * 10, 300 - drawn * 10, 5, drawn), colors[drawn % 4]);
      ++drawn;
    } else {
      board.canvas->undo();
    }
    SCOPED_TRACE(drawn);
    EXPECT_LE(board.differenceFromFresh(), kSame);
  }
  EXPECT_EQ(board.canvas->strokeCount(), 6u);
}

// Strokes put back as a whole (a drawing kept from an earlier visit) are the same strokes, show
// what drawing them shows, over a canvas that showed others before, and undo as drawn ones do.
TEST(WidgetsCanvas, StrokesPutBackShowAndUndoAsDrawnOnes) {
  Board drawn;
  drawn.stroke(scribble(120, 150, 250, 3), kRed, 10);
  drawn.stroke({{200, 300}}, kBlue, 25);
  drawn.stroke(scribble(60, 120, 200, 5, 2), Color::white(), 5);
  const std::vector<Stroke> kept = drawn.canvas->strokes();

  Board board;
  board.stroke(scribble(80, 100, 300, 4), kBlue);  // cached pixels of another drawing
  board.touch(TouchPhase::Began, 60, 150);         // and a stroke in progress
  board.canvas->setStrokes(kept);
  ASSERT_EQ(board.canvas->strokeCount(), kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(board.canvas->strokes()[i].points, kept[i].points) << i;
    EXPECT_EQ(board.canvas->strokes()[i].color, kept[i].color) << i;
    EXPECT_EQ(board.canvas->strokes()[i].width, kept[i].width) << i;
  }
  EXPECT_FALSE(board.canvas->strokeInProgress());
  EXPECT_EQ(board.canvas->localBounds(), drawn.canvas->localBounds());
  EXPECT_LE(board.differenceFromFresh(), kSame);
  board.touch(TouchPhase::Moved, 70, 160);  // the stroke in progress ended with them
  EXPECT_EQ(board.canvas->strokeCount(), kept.size());
  board.canvas->undo();
  EXPECT_EQ(board.canvas->strokeCount(), 2u);
  EXPECT_LE(board.differenceFromFresh(), kSame);

  // Empty strokes and repeated points add nothing; none at all leaves the picture alone.
  board.canvas->setStrokes({{kRed, 10, {}}, {kBlue, 5, {{100, 200}, {100, 200}, {110, 200}}}});
  ASSERT_EQ(board.canvas->strokeCount(), 1u);
  EXPECT_EQ(board.canvas->strokes()[0].points, (Points{{100, 200}, {110, 200}}));
  board.canvas->setStrokes({});
  EXPECT_EQ(board.canvas->strokeCount(), 0u);
  EXPECT_EQ(board.differenceFromFresh(), 0);
}

TEST(WidgetsCanvas, UndoAfterATapRemovesItsDot) {
  Board board;
  const auto before = board.at(100, 200);
  board.canvas->undo();  // nothing to undo
  board.stroke({{100, 200}}, kBlue, 15);
  EXPECT_EQ(board.at(100, 200), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(board.at(106, 200), (std::array<int, 3>{0, 0, 255}));  // the dot's diameter is 15
  board.canvas->undo();
  EXPECT_EQ(board.canvas->strokeCount(), 0u);
  EXPECT_EQ(board.at(100, 200), before);
  EXPECT_EQ(board.differenceFromFresh(), 0);
}

TEST(WidgetsCanvas, EraseKeepsThePictureAndLeavesNothingToUndo) {
  Board board;
  const auto before = board.at(150, 250);
  board.stroke(scribble(80, 150, 250, 4));
  board.stroke(scribble(80, 170, 260, 4), kBlue);
  board.canvas->erase();
  EXPECT_EQ(board.canvas->strokeCount(), 0u);
  EXPECT_EQ(board.at(150, 250), before);
  EXPECT_EQ(board.differenceFromFresh(), 0);
  board.canvas->undo();
  EXPECT_EQ(board.differenceFromFresh(), 0);
  board.stroke(scribble(30, 150, 250, 4));  // and drawing goes on
  EXPECT_LE(board.differenceFromFresh(), kSame);
}

TEST(WidgetsCanvas, StrokesDrawnBeforeThePictureStayInFrontOfIt) {
  Board board(false);
  board.stroke(scribble(60, 150, 250, 4), kBlue, 25);
  board.stroke({{60, 150}, {260, 380}});
  board.touch(TouchPhase::Began, 200, 140);  // a stroke still in progress
  board.touch(TouchPhase::Moved, 120, 140);
  EXPECT_EQ(board.at(160, 265), (std::array<int, 3>{255, 0, 0}));
  board.canvas->setPicture(photo());
  EXPECT_EQ(board.at(160, 265), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(board.at(160, 140), (std::array<int, 3>{255, 0, 0}));
  EXPECT_LE(board.differenceFromFresh(), kSame);
  board.touch(TouchPhase::Moved, 120, 400);  // the stroke in progress carries on in front
  EXPECT_LE(board.differenceFromFresh(), kSame);
}

namespace {

quillora::testing::Pixels decode(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return quillora::testing::decodeJpeg(
      std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

bool near(std::array<int, 3> a, std::array<int, 3> b) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > 24) return false;
  return true;
}

}  // namespace

TEST(WidgetsCanvas, CaptureHoldsThePictureAndTheStrokesOverTheirBounds) {
  const auto file = std::filesystem::temp_directory_path() /
                    ("quillora_canvas_capture_" + std::to_string(::getpid()) + ".jpg");
  struct Case {
    bool picture;
    Points stroke;
    double width;
    int scale;
    int capturedWidth, capturedHeight;
    bool seeThrough = false;  // a PNG picture with nothing in it: white shows through
  } cases[] = {{true, {{100, 200}, {220, 200}}, 25, 2, 640, 640},  // the picture's square
               {true, {{100, 200}, {220, 200}}, 25, 1, 320, 320},  // not at the screen's scale
               {true, {{100, 111}, {220, 111}}, 25, 2, 640, 653},  // reaching above the picture
               {false, {{100, 200}, {220, 200}}, 20, 2, 280, 40},  // no picture: the strokes alone
               {true, {{100, 200}, {220, 200}}, 25, 2, 640, 640, true}};
  const auto png = std::filesystem::temp_directory_path() /
                   ("quillora_canvas_clear_" + std::to_string(::getpid()) + ".png");
  std::ofstream(png, std::ios::binary) << quillora::testing::pngBytes(320, 320);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capturedHeight);
    Board board(c.picture && !c.seeThrough);
    if (c.seeThrough) {
      auto clear = Image::fromPath(png, 320, 320);
      clear->setPosition(0, 105);
      board.canvas->setPicture(clear);
    }
    board.stroke(c.stroke, kBlue, c.width);
    ASSERT_TRUE(capture(*board.canvas, file, c.scale));
    const auto j = decode(file);
    EXPECT_EQ(j.width, c.capturedWidth);
    EXPECT_EQ(j.height, c.capturedHeight);
    const Rect b = board.canvas->localBounds();
    auto pixel = [&](Point p) {
      return j.at(static_cast<int>((p.x - b.x) * c.scale), static_cast<int>((p.y - b.y) * c.scale));
    };
    EXPECT_TRUE(near(pixel({160, c.stroke[0].y}), {0, 0, 255}));
    if (c.picture) {
      EXPECT_TRUE(
          near(pixel({160, 350}), c.seeThrough ? std::array{255, 255, 255} : board.at(160, 350)));
    }
  }
  std::filesystem::remove(file);
  std::filesystem::remove(png);
}

// "Send" captures at 2 pixels a point whatever the screen's scale: the canvas keeps its pixels at
// that scale too, so the capture shows exactly what a screen at scale 2 shows after the same
// drawing, undos, erase and late picture (where painting every stroke afresh would differ).
TEST(WidgetsCanvas, ACaptureAtTheCaptureScaleIsWhatTheScreenAtThatScaleShows) {
  const auto dir = std::filesystem::temp_directory_path();
  const auto tag = std::to_string(::getpid());
  const auto want = dir / ("quillora_canvas_want_" + tag + ".jpg");
  const auto got = dir / ("quillora_canvas_got_" + tag + ".jpg");
  auto play = [](Board& board) {
    for (int i = 0; i < 20; ++i)
      board.stroke(scribble(30, 120 + i % 5 * 20, 230 + i % 3 * 30, 3, i), i % 2 ? kRed : kBlue,
                   5.0 + i % 4 * 5);
    for (int i = 0; i < 18; ++i) board.canvas->undo();  // past the strokes kept apart for undo
    board.stroke(scribble(60, 160, 265, 4), kBlue, 25);
    board.renderer.render(board.stage);
  };
  for (int screenScale : {1, 3}) {
    SCOPED_TRACE(screenScale);
    Board atTwo(false);
    atTwo.canvas->setCaptureScale(2);
    Board board(false, true, screenScale);
    board.canvas->setCaptureScale(2);
    for (Board* b : {&atTwo, &board}) {
      play(*b);
      b->canvas->setPicture(photo());
      b->renderer.render(b->stage);
    }
    ASSERT_TRUE(capture(*atTwo.canvas, want, 2));
    ASSERT_TRUE(capture(*board.canvas, got, 2));
    std::ifstream a(want, std::ios::binary), b(got, std::ios::binary);
    EXPECT_TRUE(
        std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b), {}));
    EXPECT_LE(board.differenceFromFresh(), kSame);  // the screen's own pixels stay right too
  }
  std::filesystem::remove(want);
  std::filesystem::remove(got);
}
