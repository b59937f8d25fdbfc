/*
 * Drives a whole engine without a window: the fixture registers two scenes, opens the one with the
 * tappable square, and the tests act through taps, overlays, alerts, timers and network answers.
 * Time is virtual and passes when advance is called, so a slide or a timer can be checked to the
 * millisecond without waiting. The square's tap count is the main probe, showing whether a touch
 * got through to the scene.
 */
#include <gtest/gtest.h>
#include <fstream>

#include "platform/display.h"
#include "platform/testing.h"

using namespace platform;

namespace {

// A screen with one tappable square that counts its taps.
struct TapScene : Scene {
  void create(Group& view, const SceneParams&) override {
    auto square = RectShape::create(100, 100, 60, 60);
    square->addTouchListener([this](const TouchEvent& e) {
      // Counting at Ended gives one per tap. The listener still returns true for Began, as the
      // object that takes it is the one that gets the Ended.
      if (e.phase == TouchPhase::Ended) ++taps;
      return true;
    });
    view.insert(square);
  }
  int taps = 0;
};

struct Shop : Scene {};

class EngineHeadless : public ::testing::Test {
 protected:
  EngineHeadless() {
    app.engine().scenes().add("scene_tap", [] { return std::make_unique<TapScene>(); });
    app.engine().scenes().add("scene_shop", [] { return std::make_unique<Shop>(); });
    app.goTo("scene_tap");
  }
  // The cast is valid because the factory registered for "scene_tap" creates a TapScene; the two
  // must be changed together.
  int taps() { return static_cast<TapScene*>(app.engine().scenes().scene("scene_tap"))->taps; }
  HeadlessApp app;
};

}  // namespace

TEST_F(EngineHeadless, SceneBeneathAnOverlayGetsNoTouches) {
  // The centre of the square, which spans 100 to 160 on both axes.
  app.tapAt(130, 130);
  EXPECT_EQ(taps(), 1);
  app.engine().scenes().showOverlay("scene_shop");
  // Long enough for the overlay to finish sliding in, so the next tap meets it at rest.
  app.advance(500);
  app.tapAt(130, 130);
  EXPECT_EQ(taps(), 1);
  // An overlay does not replace the current scene, which stays in place beneath it.
  EXPECT_EQ(app.currentScene(), "scene_tap");
  app.engine().scenes().hideOverlay();
  // Closing takes time too; the overlay counts as open until its way out has finished.
  app.advance(300);
  EXPECT_FALSE(app.engine().scenes().overlayOpen());
  app.tapAt(130, 130);
  EXPECT_EQ(taps(), 2);
}

TEST_F(EngineHeadless, OverlaySlideTakesItsTimeOnTheVirtualClock) {
  app.engine().scenes().showOverlay("scene_shop");
  Scene* shop = app.engine().scenes().overlay();
  app.advance(200);
  // After 200 ms the overlay is still partly off to the left, hence a negative x. After 450 ms in
  // all it has to sit exactly at 0.
  EXPECT_LT(shop->view().x(), 0);
  app.advance(250);
  EXPECT_DOUBLE_EQ(shop->view().x(), 0);
}

TEST_F(EngineHeadless, AlertIsModalAndAnswersWithTheButtonIndex) {
  std::vector<int> answers;
  app.engine().alerts().show("Title here", "Something happened.", {"Later", "OK"},
                             [&](int index) { answers.push_back(index); });
  ASSERT_EQ(app.alerts().size(), 1u);
  EXPECT_TRUE(app.shows("Something happened."));
  app.tapAt(130, 130);  // the square beneath the alert
  EXPECT_EQ(taps(), 0);
  ASSERT_TRUE(app.tap("OK"));
  // Button numbers start at 1, so "OK", the second label, answers 2.
  EXPECT_EQ(answers, (std::vector<int>{2}));
  EXPECT_TRUE(app.alerts().empty());
  EXPECT_FALSE(app.shows("Title here"));
  app.tapAt(130, 130);
  EXPECT_EQ(taps(), 1);
}

TEST_F(EngineHeadless, TimersAndNetworkCompletionsRunAsTheClockAdvances) {
  std::vector<std::string> log;
  app.engine().timers().after(1000, [&] { log.push_back("timer"); });
  app.engine().network().request(
      "https://127.0.0.1/x", "GET",
      [&](const Response& r) { log.push_back(std::to_string(r.status)); }, {});
  ASSERT_EQ(app.network().open().size(), 1u);
  // The request stays open until the test completes it by its id, which makes the moment of the
  // answer the test's choice.
  app.network().complete(app.network().open()[0].id, 200, "{}");
  // One millisecond short of the timer: the network answer has been delivered but the timer must
  // not have fired. The next single millisecond brings it to 1000.
  app.advance(999);
  EXPECT_EQ(log, (std::vector<std::string>{"200"}));
  app.advance(1);
  EXPECT_EQ(log.back(), "timer");
}

TEST_F(EngineHeadless, ScreenshotIsAPngOfTheContentAtItsScale) {
  const auto file = app.folder() / "shot.png";
  ASSERT_TRUE(app.screenshot(file));
  std::ifstream in(file, std::ios::binary);
  // Enough for the PNG signature (8 bytes), the first chunk's length and type (8), and the width
  // and height, which are big-endian numbers at offsets 16 and 20.
  char header[24] = {};
  in.read(header, sizeof header);
  EXPECT_EQ(std::string(header + 1, 3), "PNG");
  auto be32 = [&](int at) {
    // Going through unsigned char keeps bytes of 128 and above from turning negative before the
    // shifts.
    auto b = [&](int i) { return static_cast<unsigned>(static_cast<unsigned char>(header[i])); };
    return b(at) << 24 | b(at + 1) << 16 | b(at + 2) << 8 | b(at + 3);
  };
  // A content area of 320 x 480 points at scale 2.
  EXPECT_EQ(be32(16), 640u);
  EXPECT_EQ(be32(20), 960u);
}
