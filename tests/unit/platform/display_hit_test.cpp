// Touch routing: front to back until handled, the runtime last, focus for later phases.
#include <gtest/gtest.h>

#include <string>

#include "platform/display.h"

using namespace platform;

namespace {

// A stage whose listeners append "name:phase " to one shared log, so a single string comparison
// checks both who was asked and in what order. The listeners capture this, so a Touches must stay
// where it was created and not be copied or moved.
struct Touches {
  Stage stage;
  std::string log;
  std::shared_ptr<RectShape> add(Group& parent, const std::string& name, Rect r, bool handles) {
    auto shape = parent.insert(RectShape::create(r.x, r.y, r.width, r.height));
    // The name and the answer are captured by value because the listener outlives this call.
    shape->addTouchListener([this, name, handles](const TouchEvent& e) {
      log += name + ":" + toString(e.phase) + " ";
      return handles;
    });
    return shape;
  }
  void runtime() {
    // The runtime listener is called when no object has handled the touch, so its entry in the log
    // marks a touch that fell through.
    stage.addRuntimeTouchListener([this](const TouchEvent& e) {
      log += std::string("runtime:") + toString(e.phase) + " ";
      return true;
    });
  }
  void touch(TouchPhase phase, double x, double y) { stage.dispatchTouch({phase, x, y}); }
};

}  // namespace

TEST(DisplayHit, FrontObjectFirstThenBeneathThenRuntime) {
  // The touch at (60, 60) lies in the overlap of both squares, 50 to 100 on each axis. An object
  // returning true ends the search, and one returning false passes the touch to whatever is
  // beneath.
  struct Case {
    bool backHandles, frontHandles;
    const char* expected;
  } cases[] = {
      {true, true, "front:began "},
      {true, false, "front:began back:began "},
      {false, false, "front:began back:began runtime:began "},
  };
  for (const auto& c : cases) {
    Touches t;
    t.runtime();
    t.add(t.stage.scenes(), "back", {0, 0, 100, 100}, c.backHandles);
    t.add(t.stage.scenes(), "front", {50, 50, 100, 100}, c.frontHandles);
    t.touch(TouchPhase::Began, 60, 60);
    EXPECT_EQ(t.log, c.expected);
  }
}

TEST(DisplayHit, LayersAboveScenesAndToFrontReorder) {
  // The touch at (5, 5) is inside all three shapes and goes to the higher layer, although the
  // others are larger. The one at (50, 50) misses the 10 x 10 shape and would go to b, inserted
  // later, if a had not been raised.
  Touches t;
  auto a = t.add(t.stage.scenes(), "a", {0, 0, 100, 100}, true);
  t.add(t.stage.scenes(), "b", {0, 0, 100, 100}, true);
  t.add(t.stage.top(), "top", {0, 0, 10, 10}, true);
  t.touch(TouchPhase::Began, 5, 5);
  a->toFront();
  t.touch(TouchPhase::Began, 50, 50);
  EXPECT_EQ(t.log, "top:began a:began ");
}

TEST(DisplayHit, HiddenRemovedAndClippedObjectsAreNotHit) {
  Touches t;
  t.runtime();
  auto hidden = t.add(t.stage.scenes(), "hidden", {0, 0, 50, 50}, true);
  hidden->setVisible(false);
  auto gone = t.add(t.stage.scenes(), "gone", {0, 0, 50, 50}, true);
  gone->removeSelf();
  auto box = t.stage.scenes().insert(Group::create());
  box->setClip(Rect{0, 0, 20, 20});
  t.add(*box, "clipped", {0, 0, 100, 100}, true);
  // This point is inside the hidden, the removed and the clipped shape, yet outside the 20 x 20
  // clip, so it falls to the runtime. The next one, at (10, 10), is inside the clip and hits the
  // same clipped shape.
  t.touch(TouchPhase::Began, 40, 40);
  t.touch(TouchPhase::Began, 10, 10);
  EXPECT_EQ(t.log, "runtime:began clipped:began ");
}

TEST(DisplayHit, FocusKeepsLaterPhasesWithTheObjectThatTookTheBegan) {
  Touches t;
  t.runtime();
  t.add(t.stage.scenes(), "button", {0, 0, 50, 50}, true);
  t.add(t.stage.scenes(), "other", {100, 100, 50, 50}, true);
  t.touch(TouchPhase::Began, 10, 10);
  // The point now lies over "other", but the button took the Began and keeps the touch until
  // Ended.
  t.touch(TouchPhase::Moved, 120, 120);
  t.touch(TouchPhase::Ended, 120, 120);
  // Focus ends with the touch: the next one starts afresh.
  t.touch(TouchPhase::Moved, 300, 300);
  EXPECT_EQ(t.log, "button:began button:moved button:ended runtime:moved ");
}

TEST(DisplayHit, LaterPhasesCarryWhereTheTouchBegan) {
  Stage stage;
  Point start;
  // The listener runs for both events and overwrites start, so the value checked comes from the
  // Moved. The test passes no start point itself; the stage has to remember it from the Began.
  stage.addRuntimeTouchListener([&](const TouchEvent& e) {
    start = {e.xStart, e.yStart};
    return true;
  });
  stage.dispatchTouch({TouchPhase::Began, 10, 20});
  stage.dispatchTouch({TouchPhase::Moved, 30, 40});
  EXPECT_EQ(start, (Point{10, 20}));
}
