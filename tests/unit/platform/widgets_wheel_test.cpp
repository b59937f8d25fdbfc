// The mouse wheel: what the pointer is over scrolls, innermost first, within its limits; a text
// box shows where it is while it moves.
#include <gtest/gtest.h>

#include "platform/widgets.h"

using namespace platform;

namespace {

std::shared_ptr<TableView> table(Group& into, bool scrolls, int rows, double y = 100,
                                 double height = 200) {
  TableViewOptions o;
  o.x = 10, o.y = y, o.width = 300, o.height = height;
  o.scrolls = scrolls;
  o.fitsRows = !scrolls;
  o.onRowRender = [](const TableRow&, std::size_t, Group&) {};
  o.onRowTouch = [](const RowTouchEvent&) {};
  auto t = into.insert(TableView::create(o));
  for (int i = 0; i < rows; ++i) t->insertRow({.height = 50});
  return t;
}

TEST(WidgetsWheel, AListScrollsWithinItsRows) {
  Stage stage;
  auto list = table(stage.scenes(), true, 10);  // 500 points of rows in 200
  const Point over{150, 200};
  EXPECT_FALSE(stage.dispatchWheel(over, {0, 40}));  // already at the top
  EXPECT_TRUE(stage.dispatchWheel(over, {0, -40}));
  EXPECT_EQ(list->scrollY(), -40);
  EXPECT_TRUE(stage.dispatchWheel(over, {0, -1000}));
  EXPECT_EQ(list->scrollY(), -300);  // the last row at the bottom
  EXPECT_FALSE(stage.dispatchWheel(over, {0, -40}));
  EXPECT_FALSE(stage.dispatchWheel({150, 20}, {0, 40}));  // not over the list
  EXPECT_EQ(list->scrollY(), -300);
}

TEST(WidgetsWheel, TheInnermostThatCanMoveTakesIt) {
  Stage stage;
  auto outer = stage.scenes().insert(ScrollView::create({.x = 0,
                                                         .y = 0,
                                                         .width = 320,
                                                         .height = 400,
                                                         .contentHeight = 1000,
                                                         .horizontalScroll = false}));
  // A list that fits its rows: the scroll view around it does the scrolling (the main menu).
  auto fitted = table(outer->content(), false, 4, 20);
  EXPECT_TRUE(stage.dispatchWheel({150, 60}, {0, -40}));
  EXPECT_EQ(outer->offset().y, -40);

  // A list that scrolls by itself goes first, and hands on at its end.
  auto inner = table(outer->content(), true, 10, 300, 200);
  const Point overInner{150, 300 - 40 + 50};
  EXPECT_TRUE(stage.dispatchWheel(overInner, {0, -250}));
  EXPECT_EQ(inner->scrollY(), -250);
  EXPECT_EQ(outer->offset().y, -40);
  EXPECT_TRUE(stage.dispatchWheel(overInner, {0, -100}));
  EXPECT_EQ(inner->scrollY(), -300);
  EXPECT_TRUE(stage.dispatchWheel(overInner, {0, -100}));
  EXPECT_EQ(outer->offset().y, -140);
  // Sideways, a view that scrolls only up and down does not move.
  EXPECT_FALSE(stage.dispatchWheel({150, 60}, {-40, 0}));
}

// A row of equal cells (the canvas's colour strip) moves by whole cells, however small the turn.
TEST(WidgetsWheel, AViewThatSnapsMovesByWholeCells) {
  Stage stage;
  auto strip = stage.scenes().insert(ScrollView::create({.x = 0,
                                                         .y = 0,
                                                         .width = 200,
                                                         .height = 40,
                                                         .contentWidth = 360,
                                                         .verticalScroll = false,
                                                         .snapX = 40}));
  const Point over{100, 20};
  EXPECT_TRUE(stage.dispatchWheel(over, {-3, 0}));
  EXPECT_EQ(strip->offset().x, -40);
  EXPECT_TRUE(stage.dispatchWheel(over, {-50, 0}));
  EXPECT_EQ(strip->offset().x, -120);
  EXPECT_TRUE(stage.dispatchWheel(over, {-100, 0}));
  EXPECT_EQ(strip->offset().x, -160);  // the row's end, itself on a cell's edge
  EXPECT_TRUE(stage.dispatchWheel(over, {10, 0}));
  EXPECT_EQ(strip->offset().x, -120);
}

TEST(WidgetsWheel, NothingScrollsBeneathWhatCoversIt) {
  Stage stage;
  auto list = table(stage.scenes(), true, 10);
  auto cover = stage.top().insert(RectShape::create(0, 0, 320, 480));  // an alert's shade
  cover->addTouchListener([](const TouchEvent&) { return true; });
  EXPECT_FALSE(stage.dispatchWheel({150, 200}, {0, -40}));
  EXPECT_EQ(list->scrollY(), 0);
  cover->setVisible(false);
  EXPECT_TRUE(stage.dispatchWheel({150, 200}, {0, -40}));
}

TEST(WidgetsWheel, ATextBoxScrollsAndShowsWhereItIsWhileItMoves) {
  Stage stage;
  std::string longText;
  for (int i = 0; i < 60; ++i) longText += "A line of the terms and conditions.\n";
  auto box =
      stage.top().insert(TextBox::create({.x = 20, .y = 100, .height = 200, .text = longText}));
  ASSERT_GT(box->maxScroll(), 100);
  EXPECT_FALSE(box->indicator().visible());

  animator().tick(0);
  EXPECT_TRUE(stage.dispatchWheel({100, 150}, {0, -40}));
  EXPECT_EQ(box->scrollY(), -40);
  ASSERT_TRUE(box->indicator().visible());
  const double firstTop = box->indicator().y();
  EXPECT_LT(box->indicator().height(), 200);  // a share of the box: the text is longer
  EXPECT_EQ(box->indicator().width(), TextBox::indicatorWidth);

  EXPECT_TRUE(stage.dispatchWheel({100, 150}, {0, -400}));
  EXPECT_GT(box->indicator().y(), firstTop);  // further down the text, further down the box

  // Still, it fades and goes.
  animator().tick(1);
  animator().tick(1 + TextBox::indicatorShowMs);
  EXPECT_FALSE(box->indicator().visible());

  // To the end and no further; a drag shows it too.
  EXPECT_TRUE(stage.dispatchWheel({100, 150}, {0, -100000}));
  EXPECT_EQ(box->scrollY(), -box->maxScroll());
  EXPECT_FALSE(stage.dispatchWheel({100, 150}, {0, -40}));
  const double bottom = box->indicator().y() + box->indicator().height();
  EXPECT_NEAR(bottom, 200 - TextBox::padding, 0.01);
}

TEST(WidgetsWheel, AShortTextDoesNotMoveOrShowABar) {
  Stage stage;
  auto box = stage.top().insert(TextBox::create({.x = 20, .y = 100, .text = "Short."}));
  EXPECT_FALSE(stage.dispatchWheel({100, 150}, {0, -40}));
  EXPECT_EQ(box->scrollY(), 0);
  EXPECT_FALSE(box->indicator().visible());
}

}  // namespace
