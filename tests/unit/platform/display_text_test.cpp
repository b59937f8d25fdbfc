// Text layout: wrapping inside the width, alignment, fonts.
#include <gtest/gtest.h>

#include "platform/render.h"

using namespace platform;

namespace {
const std::string kLong =
    "Make them famous: draw over the picture, then send it and wait for the guess.";

// The rightmost content column holding a dark pixel in rows [y0, y1).
int rightmostInk(const Renderer& r, int y0, int y1) {
  // Stays -1 when the rows hold no ink, which fails the lower bounds in the tests below.
  int right = -1;
  for (int y = y0 * r.scale(); y < y1 * r.scale(); ++y)
    for (int x = 0; x < r.pixelWidth(); ++x)
      if (r.pixels()[y * r.stride() + x * 4 + 1] < 128) right = std::max(right, x / r.scale());
  return right;
}
}  // namespace

TEST(DisplayText, WrapsWithinItsWidthAndGrowsDownwards) {
  TextStyle style;
  style.size = 18;
  style.color = Color::black();
  style.wrapWidth = 120;
  auto oneLine = Text::create("Guess", style);
  auto wrapped = Text::create(kLong, style);
  EXPECT_EQ(oneLine->lineCount(), 1);
  EXPECT_GT(wrapped->lineCount(), 3);
  EXPECT_GT(wrapped->height(), oneLine->height() * 3);
  // A wrapped text reports its wrap width, even if its longest line is shorter.
  EXPECT_EQ(wrapped->width(), 120);

  Stage stage;
  // Inserted before the text so that it lies beneath; the ink is then measured against this
  // rectangle rather than the bare frame.
  stage.scenes().insert(RectShape::create(0, 0, 320, 480));
  wrapped->setPosition(10, 10);
  stage.scenes().insert(wrapped);
  Renderer renderer(2);
  renderer.render(stage);
  const int right = rightmostInk(renderer, 10, 10 + static_cast<int>(wrapped->height()));
  // The text starts at x 10 and may reach 10 + 120 = 130. The lower bound shows that something was
  // drawn and that lines fill a good part of the width.
  EXPECT_GT(right, 60);
  EXPECT_LE(right, 130);
}

TEST(DisplayText, AlignmentPlacesLinesWithinTheWrapWidth) {
  struct Case {
    Align align;
    // The bounds are for the right end of the ink within a width of 300. A left-aligned line ends
    // where the text does, a centred one ends half its width past 150, and a right-aligned one
    // must come within 10 points of the edge. The ranges do not overlap, so no alignment passes
    // for another.
    int minRight, maxRight;
  } cases[] = {{Align::Left, 10, 120}, {Align::Center, 180, 260}, {Align::Right, 290, 300}};
  for (const auto& c : cases) {
    TextStyle style;
    style.color = Color::black();
    style.wrapWidth = 300;
    style.align = c.align;
    Stage stage;
    stage.scenes().insert(RectShape::create(0, 0, 320, 480));
    stage.scenes().insert(Text::create("Your Turn", style));
    Renderer renderer(1);
    renderer.render(stage);
    const int right = rightmostInk(renderer, 0, 30);
    EXPECT_GE(right, c.minRight);
    EXPECT_LE(right, c.maxRight);
  }
}

TEST(DisplayText, LayoutIsTheSameForBoldAndAfterChanges) {
  TextStyle bold;
  bold.font = "bold system";
  auto t = Text::create("New Game", bold);
  const double w = t->width();
  TextStyle regular;
  // The same words are measured in both fonts, so the difference comes from the weight alone.
  EXPECT_GT(w, Text::create("New Game", regular)->width());
  // No render happens in between: the width must follow the new text at once.
  t->setText("New Game, again");
  EXPECT_GT(t->width(), w);
}
