// Table views: a quick tap against a release after a press, drags that scroll, clipped rows.
#include <gtest/gtest.h>

#include "platform/widgets.h"

using namespace platform;

namespace {

// A table at y 100 with 56-point rows, so unscrolled row n starts at y 100 + 56 * n. Touches go
// through the stage with explicit times, and what the table reports is gathered in events.
struct Table {
  Stage stage;
  std::shared_ptr<TableView> table;
  std::vector<std::string> events;  // "phase:linetext"

  explicit Table(bool scrolls = true, int rows = 10) {
    TableViewOptions o;
    o.x = 10, o.y = 100, o.width = 300, o.height = 200;
    o.scrolls = scrolls;
    o.onRowRender = [](const TableRow& row, std::size_t, Group& view) {
      view.insert(Text::create(row.fields.at("linetext")));
    };
    // The callback holds this, so a Table must not be copied or moved once built.
    o.onRowTouch = [this](const RowTouchEvent& e) {
      events.push_back(std::string(toString(e.phase)) + ":" + e.row.fields.at("linetext"));
    };
    table = stage.scenes().insert(TableView::create(o));
    for (int i = 0; i < rows; ++i)
      table->insertRow(
          {.height = 56, .fields = {{"linetext", "row" + std::to_string(i)}}, .background = {}});
  }
  void touch(TouchPhase phase, double x, double y, std::int64_t t) {
    TouchEvent e;
    e.phase = phase, e.x = x, e.y = y, e.timeMs = t;
    stage.dispatchTouch(e);
  }
};

}  // namespace

// The touch lies 66 points into the rows, and row 1 spans 56 to 112. What separates a tap from a
// press is the time held: 60 ms is still a tap, 400 ms is a press and a release.
TEST(WidgetsTable, QuickTapAgainstPressAndRelease) {
  struct Case {
    const char* what;
    std::vector<std::int64_t> frames;  // animator ticks while held
    std::int64_t endAt;
    std::vector<std::string> expected;
  } cases[] = {
      {"quick tap", {0, 33}, 60, {"tap:row1"}},
      {"held over frames", {0, 33, 66, 99, 132}, 400, {"press:row1", "release:row1"}},
      {"held with no frame between", {}, 400, {"press:row1", "release:row1"}},
  };
  for (const auto& c : cases) {
    Table t;
    t.touch(TouchPhase::Began, 50, 100 + 56 + 10, 0);
    for (auto f : c.frames) animator().tick(f);
    // With no ticks, the end time alone must show that the row was held, and the press is still
    // reported before its release.
    t.touch(TouchPhase::Ended, 50, 100 + 56 + 10, c.endAt);
    EXPECT_EQ(t.events, c.expected) << c.what;
  }
}

// The finger goes from y 250 to 150, so the rows move by -100, well within the limit of 200 - 560
// = -360. The row under the finger must report nothing, not even a press.
TEST(WidgetsTable, VerticalDragScrollsInsteadOfTouchingARow) {
  Table t;
  t.touch(TouchPhase::Began, 50, 250, 0);
  t.touch(TouchPhase::Moved, 50, 200, 20);
  t.touch(TouchPhase::Moved, 50, 150, 40);
  t.touch(TouchPhase::Ended, 50, 150, 60);
  EXPECT_TRUE(t.events.empty());
  EXPECT_EQ(t.table->scrollY(), -100);
  // 100 points scrolled: 20 points into the view is 120 into the rows, row 2.
  t.touch(TouchPhase::Began, 50, 120, 100);
  t.touch(TouchPhase::Ended, 50, 120, 120);
  EXPECT_EQ(t.events, std::vector<std::string>{"tap:row2"});
}

// The lowest offset is 200 - 280 = -80, so the 190-point drag up stops there. The 290-point drag
// down would reach 210 from there but stops at 0.
TEST(WidgetsTable, DragStopsAtTheEndsAndNotAtAllWithoutScrolling) {
  for (bool scrolls : {true, false}) {
    Table t(scrolls, 5);  // 280 points of rows in a 200-point view
    t.touch(TouchPhase::Began, 50, 290, 0);
    t.touch(TouchPhase::Moved, 50, 100, 20);
    t.touch(TouchPhase::Ended, 50, 100, 40);
    EXPECT_EQ(t.table->scrollY(), scrolls ? -80 : 0);
    t.touch(TouchPhase::Began, 50, 110, 100);
    t.touch(TouchPhase::Moved, 50, 400, 120);
    EXPECT_EQ(t.table->scrollY(), 0);
  }
}

// The touch is 10 points into the view, where row0 was before. Reporting the new text shows that
// the old rows no longer take touches or space.
TEST(WidgetsTable, DeleteAllRowsAndInsertAgain) {
  Table t;
  t.table->deleteAllRows();
  EXPECT_EQ(t.table->rowCount(), 0u);
  t.table->insertRow({.height = 56, .fields = {{"linetext", "Loading..."}}, .background = {}});
  t.touch(TouchPhase::Began, 50, 110, 0);
  t.touch(TouchPhase::Ended, 50, 110, 10);
  EXPECT_EQ(t.events, std::vector<std::string>{"tap:Loading..."});
}

// The options set no height and no onRowRender: the height comes from the rows alone, and touches
// must find rows without any drawn content.
TEST(WidgetsTable, AListThatFitsItsRowsReachesEveryRowAndShrinksWhenEmptied) {
  Stage stage;
  std::vector<std::string> taps;
  TableViewOptions o;
  o.fitsRows = true;
  o.onRowTouch = [&](const RowTouchEvent& e) { taps.push_back(e.row.fields.at("linetext")); };
  auto table = stage.scenes().insert(TableView::create(o));
  for (int i = 0; i < 40; ++i)
    table->insertRow({.height = 56, .fields = {{"linetext", "row" + std::to_string(i)}}});
  EXPECT_EQ(table->height(), 40 * 56);

  // The table now starts at -1680, so a touch at y 10 is 1690 points into the rows, and 1690 / 56
  // falls in row 30.
  table->setY(-30 * 56);  // as a scroll view above it would move it
  TouchEvent e;
  e.x = 50, e.y = 10;
  // The phase is left at its default here, which has to start a touch for the tap below to be
  // reported.
  stage.dispatchTouch(e);
  e.phase = TouchPhase::Ended, e.timeMs = 10;
  stage.dispatchTouch(e);
  EXPECT_EQ(taps, std::vector<std::string>{"row30"});

  table->deleteAllRows();
  table->insertRow({.height = 56, .fields = {{"linetext", "only"}}});
  // One row gives 56; heights left over from the deleted rows would give 2296.
  EXPECT_EQ(table->height(), 56);
}

namespace {

// The rows of `table` drawn now.
std::vector<std::size_t> drawn(const TableView& table) {
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < table.rowCount(); ++i)
    if (table.rowShown(i)) rows.push_back(i);
  return rows;
}

}  // namespace

// A list of a thousand rows in a 200-point view draws the few in view and a screenful around
// them, wherever it is scrolled to, and drops those it has left far behind.
TEST(WidgetsTable, RowsAreDrawnAsTheyComeIntoViewAndDroppedFarBehind) {
  Table t(true, 0);
  int renders = 0;
  auto counting = TableView::create({.x = 10,
                                     .y = 100,
                                     .width = 300,
                                     .height = 200,
                                     .onRowRender = [&](const TableRow&, std::size_t, Group& view) {
                                       ++renders;
                                       view.insert(Text::create("x"));
                                     }});
  t.stage.scenes().insert(counting);
  for (int i = 0; i < 1000; ++i) counting->insertRow({.height = 50});
  // 200 points in view and 200 below it: rows 0 to 7.
  EXPECT_EQ(drawn(*counting), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(renders, 8);

  counting->scrollToY(-25000);  // rows 500 to 503 show
  auto now = drawn(*counting);
  EXPECT_EQ(now.front(), 496u);
  EXPECT_EQ(now.back(), 507u);
  EXPECT_FALSE(counting->rowShown(0));
  EXPECT_EQ(renders, 20);

  // A drag of a few rows draws the rows it brings in and keeps those it leaves.
  TouchEvent e;
  e.x = 50, e.y = 250;
  t.stage.dispatchTouch(e);
  e.phase = TouchPhase::Moved, e.y = 100;
  t.stage.dispatchTouch(e);
  e.phase = TouchPhase::Ended;
  t.stage.dispatchTouch(e);
  EXPECT_EQ(counting->scrollY(), -25150);
  EXPECT_TRUE(counting->rowShown(496));
  EXPECT_TRUE(counting->rowShown(510));
  EXPECT_EQ(renders, 23);

  // The wheel to the end: everything drawn so far is left far behind.
  counting->scrollBy({0, -1e9});
  now = drawn(*counting);
  EXPECT_EQ(now, (std::vector<std::size_t>{992, 993, 994, 995, 996, 997, 998, 999}));

  // A row not drawn is drawn when asked for, and only then drawn again.
  EXPECT_FALSE(counting->rowShown(3));
  const int before = renders;
  counting->reloadRow(3);
  EXPECT_EQ(renders, before);
  EXPECT_EQ(counting->rowView(3).size(), 1u);
  counting->reloadRow(3);
  EXPECT_EQ(renders, before + 2);
}

// A list as long as its rows inside a scroll view draws what the scroll view shows of it.
TEST(WidgetsTable, AListInsideAScrollViewDrawsWhatTheScrollViewShows) {
  Stage stage;
  auto scroll = stage.scenes().insert(
      ScrollView::create({.y = 40, .height = 300, .horizontalScroll = false}));
  auto table = scroll->content().insert(TableView::create({.y = 100, .fitsRows = true}));
  for (int i = 0; i < 1000; ++i) table->insertRow({.height = 50});
  scroll->setContentSize(kContentWidth, 100 + 1000 * 50);
  // The scroll view shows the list's first 200 points, and as much again is drawn below.
  EXPECT_EQ(drawn(*table), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7}));

  scroll->scrollTo({0, -10100});  // the list's rows 200 to 205 show
  auto now = drawn(*table);
  EXPECT_EQ(now.front(), 194u);
  EXPECT_EQ(now.back(), 211u);
  EXPECT_EQ(now.size(), 18u);

  // The screen bounds it too: a list placed below the screen draws nothing.
  auto below = stage.scenes().insert(TableView::create({.y = 600, .height = 300}));
  below->insertRow({.height = 50});
  EXPECT_FALSE(below->rowShown(0));
}
