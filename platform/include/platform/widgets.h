// Buttons, scrolling tables, scroll views and the read-only text box, built from the display list.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/animation.h"
#include "platform/display.h"

namespace platform {

struct ButtonOptions {
  double x = 0, y = 0;  // top-left corner, like every display object
  double width = 0, height = 0;
  std::string defaultFile = {}, overFile = {};  // pictures; overFile shows while held ("" : none)
  Folder folder = Folder::Resource;
  std::string label;
  std::string font = "system";
  double fontSize = 14;
  Color labelColor = Color::white();
  std::string name = {};
  // Every phase, before onRelease; return true to stop the button's own handling.
  std::function<bool(const TouchEvent&)> onEvent = {};
  // Phase "ended" inside the button after it was pressed.
  std::function<void(const TouchEvent&)> onRelease = {};
};

class Button : public Group {
 public:
  static std::shared_ptr<Button> create(const Files& files, ButtonOptions options);
  const char* kind() const override { return "button"; }
  const std::string& label() const { return label_->text(); }
  void setLabel(std::string label);
  bool pressed() const { return pressed_; }
  Image* defaultImage() const { return default_.get(); }

 private:
  Button() = default;
  bool handle(const TouchEvent& event);
  void setPressed(bool pressed);
  ButtonOptions options_;
  std::shared_ptr<Image> default_, over_;
  std::shared_ptr<Text> label_;
  bool pressed_ = false, tracking_ = false;
};

struct TableRow {
  double height = 56;
  std::map<std::string, std::string> fields = {};  // linetext, id, ...
  std::optional<Color> background = std::nullopt;  // none: transparent
};

enum class RowPhase { Tap, Press, Release, SwipeLeft, SwipeRight, Cancelled };
const char* toString(RowPhase phase);  // "tap", "press", "release", "swipeLeft", ...

struct RowTouchEvent {
  RowPhase phase;
  std::size_t index;  // 0-based
  const TableRow& row;
  Group& view;
};

struct TableViewOptions {
  double x = 0, y = 0, width = kContentWidth, height = kContentHeight;
  bool scrolls = true;  // false: rows stay put
  // The view's height follows its rows (`height` is ignored): a list inside a scroll view that
  // does the scrolling for it.
  bool fitsRows = false;
  std::optional<Color> background = std::nullopt;
  std::string name = {};
  // Draws a row into its (empty) view, whose origin is the row's top-left corner.
  std::function<void(const TableRow& row, std::size_t index, Group& view)> onRowRender = {};
  std::function<void(const RowTouchEvent&)> onRowTouch = {};
};

// A vertical list of rows. A quick tap gives "tap"; holding still for pressDelayMs gives "press",
// and lifting after a press gives "release". A vertical drag scrolls (and cancels the press).
//
// Rows are drawn as they come into view: a row's view is made, and onRowRender runs, once the row
// lies within a screenful of the part of the list that can be seen (the list's frame, within the
// clips of the groups around it, such as a scroll view's, and the screen); a row further than
// kKeptScreens screenfuls away is dropped again. A list of thousands of rows costs what it shows.
class TableView : public Group {
 public:
  static constexpr int pressDelayMs = 110;
  static constexpr double dragThreshold = 8;  // points
  static constexpr double kKeptScreens = 3;

  static std::shared_ptr<TableView> create(TableViewOptions options);
  const char* kind() const override { return "tableView"; }

  void insertRow(TableRow row);
  void deleteAllRows();
  std::size_t rowCount() const { return rows_.size(); }
  const TableRow& row(std::size_t index) const { return rows_[index].row; }
  // A row's view, drawn now if it was not.
  Group& rowView(std::size_t index);
  // Whether a row's view is drawn (it is in view, or was asked for).
  bool rowShown(std::size_t index) const { return rows_[index].view != nullptr; }
  // Redraws a drawn row: its view is emptied and onRowRender runs again. A row not drawn is drawn
  // afresh when it comes into view.
  void reloadRow(std::size_t index);
  // A scroll view around it has moved it: the rows that came into view are drawn.
  void viewportMoved() override;
  // Gives a row other fields, and redraws it; its height stays.
  void updateRow(std::size_t index, std::map<std::string, std::string> fields);

  double scrollY() const;  // 0 at the top, negative when scrolled down
  void scrollToY(double y, int timeMs = 0);
  double contentHeight() const { return contentHeight_; }
  bool interceptsDrag(const TouchEvent& event) const override;
  bool scrollBy(Point delta) override;

 private:
  TableView() = default;
  bool handle(const TouchEvent& event);
  std::optional<std::size_t> rowAt(double contentY) const;
  void firePress();
  void emit(RowPhase phase, std::size_t index);
  double clampScroll(double y) const;
  void fitHeight();
  void moveRows(double y);  // scrolls to `y`, drawing the rows that come into view
  // The span of the rows' coordinates that can be seen: [top, bottom).
  std::pair<double, double> visibleSpan() const;
  void showRowsInView();
  void makeRow(std::size_t index);
  void dropRow(std::size_t index);

  struct Entry {
    TableRow row;
    std::shared_ptr<Group> view;  // none while the row is not drawn
    double top = 0;
  };
  TableViewOptions options_;
  std::shared_ptr<RectShape> area_;
  std::shared_ptr<Group> content_;
  std::vector<Entry> rows_;
  double contentHeight_ = 0;
  // The touch in progress.
  std::optional<std::size_t> touchedRow_;
  bool active_ = false, pressed_ = false, dragging_ = false;
  std::int64_t beganMs_ = 0;
  double dragStartScroll_ = 0;
  AnimationId pressTimer_ = 0, scrollAnim_ = 0;
};

struct ScrollViewOptions {
  double x = 0, y = 0, width = kContentWidth, height = kContentHeight;
  double contentWidth = 0, contentHeight = 0;  // 0: the view's own size
  bool horizontalScroll = true, verticalScroll = true;
  std::optional<Color> background = std::nullopt;  // none: transparent
  std::string name = {};
  // More than 0: a drag or a wheel's scroll comes to rest on a whole multiple of it across, so
  // that a row of equal cells never shows a sliver of one at the window's edge.
  double snapX = 0;
};

// A clipped window onto a larger content group, dragged along its enabled axes.
class ScrollView : public Group {
 public:
  static constexpr double dragThreshold = 8;

  static std::shared_ptr<ScrollView> create(ScrollViewOptions options);
  const char* kind() const override { return "scrollView"; }

  // Children go into the content, in content coordinates.
  Group& content() { return *content_; }
  void setContentSize(double width, double height);
  double contentWidth() const { return contentWidth_; }
  double contentHeight() const { return contentHeight_; }

  // The content's offset: (0, 0) at the start, negative when scrolled on.
  Point offset() const { return {content_->x(), content_->y()}; }
  // Moves the content to `offset` (clamped to the content), over `timeMs` (0: at once).
  void scrollTo(Point offset, int timeMs = 0);
  bool scrolling() const;
  // Where the content is going: the end of its scroll, else where it is.
  Point target() const { return scrolling() ? target_ : offset(); }
  bool interceptsDrag(const TouchEvent& event) const override;
  bool scrollBy(Point delta) override;

 private:
  ScrollView() = default;
  bool handle(const TouchEvent& event);
  Point clamp(Point offset) const;
  void moveContent(Point to);
  ScrollViewOptions options_;
  std::shared_ptr<Group> content_;
  double contentWidth_ = 0, contentHeight_ = 0;
  // The offset across on the nearest whole multiple of snapX (or the next one towards `way`).
  double snapped(double x, double way = 0) const;
  Point dragStartOffset_;
  Point target_;
  bool dragging_ = false;
  AnimationId anim_ = 0;
};

struct TextBoxOptions {
  double x = 0, y = 0, width = 280, height = 240;
  std::string text = {};
  std::string font = "system";
  double fontSize = 19;
  Color textColor = Color::black();
  std::optional<Color> background = Color::white();
  std::string name = {};
};

// The read-only multi-line text box. It belongs on the stage's top layer (above the display
// list); create() does not place it. Drags and the mouse wheel scroll it when its text is longer
// than the box; while it moves, a thin bar at its right edge shows where in the text it is.
class TextBox : public Group {
 public:
  static constexpr double padding = 4;
  static constexpr double indicatorWidth = 3;
  static constexpr int indicatorShowMs = 900;  // shown, then faded out, after the last move
  static std::shared_ptr<TextBox> create(TextBoxOptions options);
  const char* kind() const override { return "textBox"; }
  const std::string& text() const { return text_->text(); }
  void setText(std::string text);
  double scrollY() const;  // 0 at the top, negative when scrolled down
  double maxScroll() const;
  bool scrollBy(Point delta) override;
  // The scroll indicator (hidden while the text is still).
  const RectShape& indicator() const { return *indicator_; }

 private:
  TextBox() = default;
  bool handle(const TouchEvent& event);
  void scrollTo(double y);
  void showIndicator();
  TextBoxOptions options_;
  std::shared_ptr<Group> content_;
  std::shared_ptr<Text> text_;
  std::shared_ptr<RectShape> indicator_;
  double dragStartScroll_ = 0;
  AnimationId fade_ = 0;
};

}  // namespace platform
