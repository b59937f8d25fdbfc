// The record of how a drawing was drawn: what undo and erase leave of it, its bytes, and that
// playing it back ends on the picture that was sent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "api/stroke_record.h"
#include "picture_bytes.h"
#include "platform/canvas.h"
#include "platform/render.h"
#include "platform/stroke_player.h"
#include "play/replay_clock.h"
#include "quillora/stroke_record.h"

using namespace platform;

namespace {

const Rect kSquare{0, 105, 320, 320};  // the picture's place on the drawing screen
const Rect kArea{0, 110, 320, 310};

std::filesystem::path tempFile(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         ("quillora_record_" + std::to_string(::getpid()) + "_" + name);
}

// Coloured bands and a disc, as a 640 x 640 JPEG.
const std::filesystem::path& photoFile() {
  static const std::filesystem::path path = [] {
    auto file = tempFile("photo.jpg");
    auto g = Group::create();
    for (int i = 0; i < 8; ++i)
      g->insert(RectShape::create(0, i * 40, 320, 40))
          ->setFillColor(Color::rgb(0.2 + i * 0.1, 0.5, 0.9 - i * 0.1));
    g->insert(Circle::create(160, 160, 90, Color::rgb(0.9, 0.75, 0.6)));
    capture(*g, file, 2);
    return file;
  }();
  return path;
}

struct Board {
  Stage stage;
  Renderer renderer;
  std::shared_ptr<Canvas> canvas = Canvas::create();
  explicit Board(int scale = 2) : renderer(scale) {
    stage.scenes().insert(canvas);
    canvas->setArea(kArea);
    auto image = Image::fromPath(photoFile(), kSquare.width, kSquare.height);
    image->setPosition(kSquare.x, kSquare.y);
    canvas->setPicture(image);
    renderer.render(stage);
  }
  // A stroke through `points`, one every 20 ms from `t`.
  void stroke(std::vector<Point> points, Color color, double width, std::int64_t t) {
    canvas->setColor(color);
    canvas->setLineWidth(width);
    for (std::size_t i = 0; i < points.size(); ++i) {
      const auto phase = i == 0 ? TouchPhase::Began : TouchPhase::Moved;
      canvas->touch({.phase = phase,
                     .x = points[i].x,
                     .y = points[i].y,
                     .timeMs = t + 20 * static_cast<std::int64_t>(i)});
      renderer.render(stage);
    }
    canvas->touch({.phase = TouchPhase::Ended, .x = points.back().x, .y = points.back().y});
  }
};

std::vector<Point> scribble(int n, double cx, double cy, double phase = 0) {
  std::vector<Point> p;
  for (int i = 0; i < n; ++i) {
    const double t = phase + i * 0.07;
    p.push_back({cx + 70 * std::sin(t * 2.1) + 25 * std::cos(t * 5.3),
                 cy + 70 * std::cos(t * 1.7) + 25 * std::sin(t * 3.1)});
  }
  return p;
}

// The frame's pixels over the picture's square, as 0-255 red, green, blue, a pixel per point.
std::vector<int> squareAtScale1(Renderer& r) {
  std::vector<int> out;
  for (int y = 105; y < 425; ++y)
    for (int x = 0; x < 320; ++x) {
      const std::uint8_t* p = r.pixels() + y * r.stride() + x * 4;
      out.insert(out.end(), {p[2], p[1], p[0]});
    }
  return out;
}

// A 640 x 640 JPEG brought to a pixel per point, each the mean of its four.
std::vector<int> halved(const quillora::testing::Pixels& jpeg) {
  std::vector<int> out;
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 320; ++x)
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int d = 0; d < 4; ++d) sum += jpeg.at(2 * x + d % 2, 2 * y + d / 2)[c];
        out.push_back((sum + 2) / 4);
      }
  return out;
}

double meanDifference(const std::vector<int>& a, const std::vector<int>& b) {
  double total = 0;
  for (std::size_t i = 0; i < a.size(); ++i) total += std::abs(a[i] - b[i]);
  return total / static_cast<double>(a.size());
}

}  // namespace

TEST(StrokeRecord, ADrawingWithUndoAndEraseReplaysToThePictureSent) {
  Board drawn;
  drawn.stroke(scribble(80, 160, 250), Color::rgb(0, 0, 1), 25, 1000);
  drawn.canvas->erase();
  drawn.stroke(scribble(120, 120, 220, 1), Color::rgb(1, 0, 0), 10, 5000);
  drawn.stroke(scribble(60, 200, 300, 2), Color::rgb(1, 1, 0), 15, 9000);
  drawn.canvas->undo();
  drawn.stroke(scribble(90, 190, 290, 3), Color::white(), 5, 12000);
  drawn.stroke({{300, 400}}, Color::rgb(0, 1, 0), 25, 15000);  // a tap

  // What is left: three strokes, timed from the first point kept, to a tenth of a point.
  const auto bytes = api::strokeRecord(drawn.canvas->strokes());
  ASSERT_TRUE(bytes);
  const auto strokes = api::strokesOfRecord(*bytes);
  ASSERT_TRUE(strokes);
  ASSERT_EQ(strokes->size(), 3u);
  const auto& kept = drawn.canvas->strokes();
  for (std::size_t s = 0; s < 3; ++s) {
    ASSERT_EQ((*strokes)[s].points.size(), kept[s].points.size()) << s;
    for (std::size_t i = 0; i < kept[s].points.size(); ++i) {
      EXPECT_NEAR((*strokes)[s].points[i].x, kept[s].points[i].x, 0.05);
      EXPECT_NEAR((*strokes)[s].points[i].y, kept[s].points[i].y, 0.05);
      EXPECT_EQ((*strokes)[s].times[i], kept[s].times[i] - kept[0].times[0]);
    }
    EXPECT_EQ((*strokes)[s].width, kept[s].width);
  }
  EXPECT_EQ((*strokes)[2].times, (std::vector<std::int64_t>{10000}));
  const std::size_t points = 120 + 90 + 1;
  // A hand's small steps: 3 to 5 bytes a point.
  EXPECT_LT(bytes->size(), points * 5);

  // Played to its end at a pixel per point, it is the JPEG that was sent (mean difference under
  // 2 of 255 levels; the JPEG's own noise is about 1).
  const auto sent = tempFile("sent.jpg");
  ASSERT_TRUE(capture(*drawn.canvas, sent, 2));
  std::ifstream in(sent, std::ios::binary);
  const auto jpeg = quillora::testing::decodeJpeg(
      std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  std::filesystem::remove(sent);
  ASSERT_EQ(jpeg.width, 640);

  Board replayed(1);
  StrokePlayer player(replayed.canvas, *strokes, kSquare, kSquare);
  play::ReplayClock clock(player.times());
  EXPECT_EQ(clock.pointCount(), points);
  player.showUpTo(clock.pointsAt(clock.durationMs()));
  EXPECT_EQ(player.shown(), points);
  replayed.renderer.render(replayed.stage);
  EXPECT_LT(meanDifference(squareAtScale1(replayed.renderer), halved(jpeg)), 2.0);
  // Without the strokes it is plainly another picture.
  Board bare(1);
  EXPECT_GT(meanDifference(squareAtScale1(bare.renderer), halved(jpeg)), 10.0);
}

// A drawing too long for a record goes without one.
TEST(StrokeRecord, ADrawingPastTheBoundsHasNoRecord) {
  Stroke many{Color::white(), 10, {}, {}};
  for (std::size_t i = 0; i <= quillora::wire::kRecordMaxPoints; ++i) {
    many.points.push_back({static_cast<double>(i % 300) + 1, 200});
    many.times.push_back(static_cast<std::int64_t>(i));
  }
  EXPECT_FALSE(api::strokeRecord({many}));
  many.points.pop_back();
  many.times.pop_back();
  EXPECT_FALSE(api::strokeRecord({many}));  // 100,000 points, but over 256 KB
  many.points.resize(50'000);
  many.times.resize(50'000);
  EXPECT_TRUE(api::strokeRecord({many}));
}

TEST(ReplayClock, PausesLastASecondAtMostAndTheWholeTwentySeconds) {
  // A point every 100 ms from `from` to `to`, after `before`.
  auto drawn = [](std::int64_t from, std::int64_t to, std::vector<std::int64_t> before = {}) {
    for (std::int64_t t = from; t <= to; t += 100) before.push_back(t);
    return before;
  };
  const struct {
    const char* what;
    std::vector<std::int64_t> times;
    double duration;
    std::vector<std::pair<double, std::size_t>> shown;  // points shown after so many ms
  } cases[] = {
      {"the drawer's pace", {0, 40, 100}, 100, {{0, 1}, {39, 1}, {40, 2}, {100, 3}}},
      {"a pause of 5 s lasts one", {0, 40, 5040, 5080}, 1080, {{1039, 2}, {1040, 3}, {1080, 4}}},
      {"a long drawing played faster", drawn(0, 40000), 20000, {{9999, 200}, {10000, 201}}},
      // 15 s, a 35 s pause made 1 s, 15 s: 31 s brought to 20.
      {"pauses first, then the whole",
       drawn(50000, 65000, drawn(0, 15000)),
       20000,
       {{10322, 151}, {10323, 152}, {20000, 302}}},
      {"one point", {7}, 0, {{0, 1}, {1000, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    play::ReplayClock clock(c.times);
    EXPECT_NEAR(clock.durationMs(), c.duration, 1e-9);
    for (const auto& [ms, points] : c.shown) EXPECT_EQ(clock.pointsAt(ms), points) << ms;
  }
}
