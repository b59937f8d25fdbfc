// Buttons, scroll views and the text box under touches.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/ui_tree.h"
#include "platform/widgets.h"

using namespace platform;

namespace {

// A stage with a scratch directory of its own, named by process id so that test processes running
// at once do not share one. dir is declared before files because the initialiser of files reads
// it.
struct Screen {
  Stage stage;
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("quillora_button_test_" + std::to_string(::getpid()));
  Files files{dir, dir / "docs", dir / "tmp"};  // no pictures: buttons draw only their labels
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~Screen() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  int releases = 0;
  std::shared_ptr<Button> button(Group& parent, double x, double y) {
    ButtonOptions o;
    o.x = x, o.y = y, o.width = 100, o.height = 40;
    o.defaultFile = "images/gamebutton-off-s.png";
    o.overFile = "images/gamebutton-on-s.png";
    o.label = "Send";
    // The callback holds this, so a Screen must stay where it was built: a copy's button would
    // still count on the original.
    o.onRelease = [this](const TouchEvent&) { ++releases; };
    return parent.insert(Button::create(files, o));
  }
  void touch(TouchPhase phase, double x, double y) { stage.dispatchTouch({phase, x, y}); }
};

}  // namespace

// The button covers x 50 to 150 and y 50 to 90, so a touch ending at x 60 releases it and one
// ending at x 200 does not. Either way it is no longer pressed afterwards.
TEST(WidgetsButton, ReleasesOnlyWhenTheTouchEndsInside) {
  struct Case {
    Point end;
    int releases;
  } cases[] = {{{60, 60}, 1}, {{200, 60}, 0}};
  for (const auto& c : cases) {
    Screen s;
    auto b = s.button(s.stage.scenes(), 50, 50);
    s.touch(TouchPhase::Began, 60, 60);
    EXPECT_TRUE(b->pressed());
    s.touch(TouchPhase::Moved, c.end.x, c.end.y);
    s.touch(TouchPhase::Ended, c.end.x, c.end.y);
    EXPECT_FALSE(b->pressed());
    EXPECT_EQ(s.releases, c.releases);
  }
}

// The touch begins at (10, 10), outside the button, and then moves onto it. The button takes none
// of the three events, so the runtime listener counts them all.
TEST(WidgetsButton, TouchThatBeganElsewhereDoesNotPressIt) {
  Screen s;
  int runtime = 0;
  s.stage.addRuntimeTouchListener([&](const TouchEvent&) { return ++runtime, true; });
  auto b = s.button(s.stage.scenes(), 50, 50);
  s.touch(TouchPhase::Began, 10, 10);
  s.touch(TouchPhase::Moved, 60, 60);
  s.touch(TouchPhase::Ended, 60, 60);
  EXPECT_EQ(s.releases, 0);
  EXPECT_EQ(runtime, 3);
}

// Moving 30 points is already enough for the strip to take over, and the button lets go. The
// offset is measured from where the touch began, 50 to -100, giving -150, even though the finger
// has left the strip by then.
TEST(WidgetsButton, DragInAScrollViewTakesTheTouchFromTheButton) {
  Screen s;
  ScrollViewOptions o;
  o.x = 0, o.y = 0, o.width = 200, o.height = 40, o.contentWidth = 600;
  o.verticalScroll = false;
  auto strip = s.stage.scenes().insert(ScrollView::create(o));
  auto b = s.button(strip->content(), 0, 0);
  s.touch(TouchPhase::Began, 50, 20);
  s.touch(TouchPhase::Moved, 20, 20);
  EXPECT_FALSE(b->pressed());
  s.touch(TouchPhase::Moved, -100, 20);
  s.touch(TouchPhase::Ended, -100, 20);
  EXPECT_EQ(s.releases, 0);
  EXPECT_EQ(strip->offset().x, -150);
  // A tap still works, and the button is found by its label where it now shows.
  EXPECT_EQ(findByText(s.stage, "Send"), nullptr);  // scrolled out of the strip
  // With no duration the scroll takes effect at once, without an animator tick.
  strip->scrollTo({0, 0});
  EXPECT_EQ(findByText(s.stage, "Send"), b.get());
  s.touch(TouchPhase::Began, 50, 20);
  s.touch(TouchPhase::Ended, 50, 20);
  EXPECT_EQ(s.releases, 1);
}

// The first tick only sets the start time, so 800 ms from 1000 ends at 1800. The middle tick is
// checked only for lying strictly between the ends, which leaves the easing free to change.
TEST(WidgetsButton, AnimatedScrollArrivesOnTheLastFrame) {
  ScrollViewOptions o;
  o.width = 200, o.height = 40, o.contentWidth = 720;
  auto strip = ScrollView::create(o);
  strip->scrollTo({-200, 0}, 800);
  animator().tick(1000);
  EXPECT_TRUE(strip->scrolling());
  animator().tick(1400);
  EXPECT_GT(strip->offset().x, -200);
  EXPECT_LT(strip->offset().x, 0);
  animator().tick(1800);
  EXPECT_EQ(strip->offset().x, -200);
  EXPECT_FALSE(strip->scrolling());
}

// The same 100-point upward drag is given to one line and to forty: the first stays at 0, the
// second moves to -100.
TEST(WidgetsButton, TextBoxScrollsOnlyWhenItsTextIsLonger) {
  for (int paragraphs : {1, 40}) {
    Stage stage;
    TextBoxOptions o;
    o.x = 20, o.y = 120;
    for (int i = 0; i < paragraphs; ++i) o.text += "These terms apply to every game.\n";
    auto box = stage.top().insert(TextBox::create(o));
    stage.dispatchTouch({TouchPhase::Began, 100, 300});
    stage.dispatchTouch({TouchPhase::Moved, 100, 200});
    stage.dispatchTouch({TouchPhase::Ended, 100, 200});
    EXPECT_EQ(box->scrollY(), paragraphs > 1 ? -100 : 0);
    EXPECT_EQ(findByText(stage, "terms", true), box.get());
  }
}
