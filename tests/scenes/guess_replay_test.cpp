// Watching the drawing drawn: when the drawer's game sent how it was drawn, the guess puzzle plays
// it over the player's own picture, with its progress, "2×" and "Skip", while the tiles work.
#include "picture_bytes.h"
#include "platform/canvas.h"
#include "quillora/stroke_record.h"
#include "turn_fixture.h"

using namespace turntest;

namespace {

const std::string kContent = "usercontents/1/31";
const std::string kDrawing = "uploads/d/81/drawing.jpg";
const std::string kStrokes = "usercontents/81/strokes";
const std::string kOwnPicture = "uploads/1/me.jpg";

// Two strokes of 11 points, 5 seconds each, 3 seconds apart: a replay of 11 seconds, the pause
// shortened to one.
std::string record() {
  std::vector<quillora::wire::RecordStroke> strokes(2);
  for (int s = 0; s < 2; ++s) {
    strokes[s] = {255, 0, 0, 100, {}};
    for (int i = 0; i <= 10; ++i)
      strokes[s].points.push_back({400 + 200 * i, 1500 + 1500 * s, 8000 * s + 500 * i});
  }
  return quillora::wire::encodeStrokeRecord(strokes);
}

class Replay : public TurnGame {
 public:
  Replay() {
    globals.playerimage = kOwnPicture;
    game.goTo("scene_guess");
    game.reply(kContent, 200,
               {{"error", false},
                {"items", json::array({{{"id", "81"}, {"link", kDrawing}, {"byplayer_id", "7"}}})},
                {"answer", json::array({json{{"value", "Anna"}}})}});
  }
  void arrive(const std::string& strokes = record()) {
    game.replyText(kStrokes, 200, strokes);
    game.replyText(kOwnPicture, 200, quillora::testing::jpegBytes(32, 32));
  }
  platform::Canvas* canvas() {
    auto shown = named("replaycanvas");
    return shown.empty() ? nullptr : dynamic_cast<platform::Canvas*>(shown[0]);
  }
  std::size_t pointsShown() {
    std::size_t n = 0;
    for (const auto& s : canvas()->strokes()) n += s.points.size();
    return n;
  }
  double progress() { return named("replayprogress").at(0)->width() / 180; }
};

}  // namespace

TEST(GuessReplay, TheRecordPlaysOverTheOwnPictureAtTheDrawersPaceWhileTheTilesWork) {
  Replay r;
  const auto asked = r.game.open(kStrokes);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->method, "GET");
  EXPECT_EQ(asked->headers, *globals.authheads);
  const auto picture = r.game.open(kOwnPicture);
  ASSERT_TRUE(picture);
  EXPECT_TRUE(picture->isDownload);
  EXPECT_EQ(picture->url, globals.baseurl + kOwnPicture);
  r.arrive();
  ASSERT_TRUE(r.canvas());
  EXPECT_TRUE(r.game.shows("2×"));
  EXPECT_TRUE(r.game.shows("Skip"));
  // The canvas lies on the drawing's place, over the player's picture.
  EXPECT_EQ(r.canvas()->localBounds(), (platform::Rect{70, 44, 180, 180}));

  // Half of the first stroke after 2.5 s; the pause between the strokes lasts a second.
  r.game.advance(2500);
  EXPECT_NEAR(static_cast<double>(r.pointsShown()), 6, 1);
  EXPECT_NEAR(r.progress(), 2.5 / 11, 0.02);
  r.game.advance(3000);
  EXPECT_EQ(r.pointsShown(), 11u);
  r.game.advance(1000);
  EXPECT_NEAR(static_cast<double>(r.pointsShown()), 13, 1);

  // The tiles take letters meanwhile.
  ASSERT_TRUE(r.game.tap("A"));
  EXPECT_EQ(r.named("placed").size(), 1u);
  EXPECT_NE(r.canvas(), nullptr);

  // "2×": the second's 2 points become 4.
  const auto before = r.pointsShown();
  ASSERT_TRUE(r.game.tap("2×"));
  r.game.advance(1000);
  EXPECT_NEAR(static_cast<double>(r.pointsShown() - before), 4, 1);

  // "Skip": the whole drawing at once, and the controls go; the canvas stays.
  ASSERT_TRUE(r.game.tap("Skip"));
  EXPECT_EQ(r.pointsShown(), 22u);
  EXPECT_FALSE(r.game.shows("Skip"));
  EXPECT_FALSE(r.game.shows("2×"));
  EXPECT_TRUE(r.canvas());
}

TEST(GuessReplay, AReplayThatCannotBePlayedLeavesTheDrawingAsSent) {
  const struct {
    const char* what;
    std::function<void(Replay&)> arrive;
  } cases[] = {
      {"no record kept",
       [](Replay& r) {
         r.game.reply(kStrokes, 404, {{"error", true}, {"message", "no strokes"}});
         r.game.replyText(kOwnPicture, 200, quillora::testing::jpegBytes(32, 32));
       }},
      {"a record that is not one", [](Replay& r) { r.arrive("QSR\x01\x05"); }},
      {"the own picture fails",
       [](Replay& r) {
         r.game.replyText(kStrokes, 200, record());
         r.game.failRequest(kOwnPicture);
       }},
      {"only the record so far", [](Replay& r) { r.game.replyText(kStrokes, 200, record()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Replay r;
    r.game.replyText(kDrawing, 200, quillora::testing::jpegBytes(32, 32));
    c.arrive(r);
    EXPECT_EQ(r.canvas(), nullptr);
    EXPECT_FALSE(r.game.shows("Skip"));
    EXPECT_EQ(r.named("drawing").size(), 1u);
  }
}

// A pass or a win ends the replay with the board.
TEST(GuessReplay, TheResultLayersStopTheReplay) {
  Replay r;
  r.arrive();
  r.game.advance(1000);
  ASSERT_TRUE(r.game.tap("Pass"));
  EXPECT_EQ(r.canvas(), nullptr);
  EXPECT_TRUE(r.game.shows("The answer was"));
}
