#include <gtest/gtest.h>

#include "platform/display.h"
#include "platform/input.h"

using namespace platform;

TEST(InputLetterbox, ContentFitsAtAWholeScaleCentredWithBands) {
  struct Case {
    int w, h;
    double scale;
    int x, y;
  };
  const Case cases[] = {
      {640, 960, 2, 0, 0},       // the default window
      {800, 960, 2, 80, 0},      // wider: bands left and right
      {1000, 1000, 2, 180, 20},  // 2.08 fits: whole scale 2
      {1920, 1080, 2, 640, 60}, {960, 1440, 3, 0, 0},
      {160, 240, 0.5, 0, 0},  // smaller than the content: shrinks
  };
  for (const Case& c : cases) {
    const Letterbox box = fitContent(c.w, c.h);
    EXPECT_DOUBLE_EQ(box.scale, c.scale) << c.w << "x" << c.h;
    EXPECT_EQ(box.x, c.x) << c.w << "x" << c.h;
    EXPECT_EQ(box.y, c.y) << c.w << "x" << c.h;
  }
}

TEST(InputLetterbox, WindowPixelsMapToContentPoints) {
  const Letterbox box = fitContent(1000, 1000);  // scale 2 at (180, 20)
  struct Case {
    double px, py, cx, cy;
  };
  for (const Case& c : {Case{180, 20, 0, 0}, Case{500, 500, 160, 240}, Case{819, 979, 319.5, 479.5},
                        Case{100, 10, -40, -5}}) {  // the last one lies in the bands
    const Point p = toContent(box, c.px, c.py);
    EXPECT_DOUBLE_EQ(p.x, c.cx);
    EXPECT_DOUBLE_EQ(p.y, c.cy);
  }
}

TEST(InputLetterbox, HitTestingThroughTheLetterbox) {
  Stage stage;
  auto target = RectShape::create(100, 100, 20, 20);
  int hits = 0;
  target->addTouchListener([&](const TouchEvent&) { return ++hits, true; });
  stage.scenes().insert(target);
  const Letterbox box = fitContent(800, 960);  // scale 2, 80 px band at the left
  auto tapWindow = [&](double px, double py) {
    const Point p = toContent(box, px, py);
    stage.dispatchTouch(TouchEvent{.phase = TouchPhase::Began, .x = p.x, .y = p.y});
    stage.dispatchTouch(TouchEvent{.phase = TouchPhase::Ended, .x = p.x, .y = p.y});
  };
  tapWindow(80 + 2 * 110, 2 * 110);  // the rect's middle
  EXPECT_EQ(hits, 2);
  tapWindow(2 * 110, 2 * 110);  // the same pixel without the band's offset misses
  EXPECT_EQ(hits, 2);
}
