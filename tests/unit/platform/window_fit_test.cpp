// The window's scale and place on screens of several sizes.
#include "platform/window_fit.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(WindowFit, TwoWhereItFitsElseOneElseWhatFits) {
  struct Case {
    const char* screen;
    ScreenArea usable;
    int places;
    double scale;
  };
  const Case cases[] = {
      {"1920 x 1080 with a panel", {0, 27, 1920, 1053}, 0, 2},
      {"1920 x 1080, two windows", {0, 0, 1920, 1080}, 2, 2},
      {"1366 x 768", {0, 0, 1366, 768}, 0, 1},
      {"1366 x 768, two windows", {0, 0, 1366, 768}, 2, 1},
      {"1280 x 1024, two windows", {0, 0, 1280, 1024}, 2, 1},  // 2 would not fit side by side
      {"2560 x 1440, four windows", {0, 0, 2560, 1440}, 4, 1},
      {"3840 x 2160, four windows", {0, 0, 3840, 2160}, 4, 2},
      {"800 x 480", {0, 0, 800, 480}, 0, 0.9},  // smaller than the content: all of it, shrunk
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    const auto p = placeWindow(c.usable, c.places ? 1 : 0, c.places, std::nullopt);
    EXPECT_DOUBLE_EQ(p.scale, c.scale);
    EXPECT_EQ(p.width, static_cast<int>(320 * c.scale + 0.5));
    EXPECT_EQ(p.height, static_cast<int>(480 * c.scale + 0.5));
    // The whole window, frame and title bar included, lies on the usable area.
    EXPECT_GE(p.y - kFrameTop, c.usable.y);
    EXPECT_LE(p.y + p.height + kFrameBottom, c.usable.y + c.usable.height);
    EXPECT_GE(p.x - kFrameSide, c.usable.x);
  }
}

TEST(WindowFit, WindowsSideBySideDoNotOverlapAndStayOnScreen) {
  const ScreenArea screen{0, 0, 1366, 768};
  int previousRight = -1;
  for (int place = 1; place <= 3; ++place) {
    const auto p = placeWindow(screen, place, 3, std::nullopt);
    EXPECT_GT(p.x - kFrameSide, previousRight) << place;
    previousRight = p.x + p.width + kFrameSide;
    EXPECT_LE(previousRight, screen.width) << place;
  }
  // Centred as a row: as much room left of the first as right of the last.
  const auto first = placeWindow(screen, 1, 3, std::nullopt);
  EXPECT_NEAR(first.x - kFrameSide, screen.width - previousRight, 2);
}

TEST(WindowFit, AGivenScaleIsKeptEvenWhenItDoesNotFit) {
  const auto p = placeWindow({0, 0, 1366, 768}, 0, 0, 2);
  EXPECT_EQ(p.scale, 2);
  EXPECT_EQ(p.width, 640);
  EXPECT_EQ(p.height, 960);
  // Too tall: the title bar stays on the screen, the bottom goes below it.
  EXPECT_EQ(p.y, kFrameTop);
}

}  // namespace
