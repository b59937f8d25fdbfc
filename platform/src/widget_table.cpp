// Table views: rows drawn by the screen, told apart as quick taps or press-and-release, and
// scrolled by vertical drags.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/widgets.h"
#include "widget_window.h"

namespace platform {

// Stacks rows in a content group, builds views for those near what shows, and turns touches into
// row phases. Each entry keeps its top, and new rows go at the end, so the entries stay sorted for
// the binary searches by position. Scrolling goes through moveRows() to showRowsInView(), which
// makes and drops views. handle() and a press timer share active_, pressed_, dragging_ and
// touchedRow_ to tell taps, presses, swipes and drags apart, and emit() passes the outcome to the
// screen's callback.
const char* toString(RowPhase phase) {
  switch (phase) {
    case RowPhase::Tap:
      return "tap";
    case RowPhase::Press:
      return "press";
    case RowPhase::Release:
      return "release";
    case RowPhase::SwipeLeft:
      return "swipeLeft";
    case RowPhase::SwipeRight:
      return "swipeRight";
    case RowPhase::Cancelled:
      return "cancelled";
  }
  return "";
}

namespace {
// Where a group's children lie on the stage.
Point childOrigin(const Group& g) {
  Point o{g.x(), g.y()};
  for (const Group* p = g.parent(); p; p = p->parent()) o.x += p->x(), o.y += p->y();
  return o;
}
constexpr double kSwipeMin = 40, kSwipeMaxVertical = 20;
}  // namespace

std::shared_ptr<TableView> TableView::create(TableViewOptions options) {
  std::shared_ptr<TableView> t(new TableView());
  // Such a table starts without height and grows with its rows in fitHeight(); it has nothing to
  // scroll itself.
  if (options.fitsRows) {
    options.scrolls = false;
    options.height = 0;
  }
  // The background also gives empty space below the rows a size.
  t->area_ = frameWindow(*t, options.x, options.y, options.width, options.height,
                         options.background, options.name);
  t->content_ = t->insert(Group::create());
  t->options_ = std::move(options);
  TableView* self = t.get();
  t->addTouchListener([self](const TouchEvent& e) { return self->handle(e); });
  return t;
}

void TableView::insertRow(TableRow row) {
  // The new row starts where the rows so far end: heights 40 and 60 give tops 0 and 40, and a
  // content height of 100.
  Entry e{std::move(row), nullptr, contentHeight_};
  contentHeight_ += e.row.height;
  rows_.push_back(std::move(e));
  // Must come before visibleSpan(), which measures the clip that this may enlarge.
  fitHeight();
  // Only the new row can have come into view.
  const auto [top, bottom] = visibleSpan();
  const double margin = bottom - top;
  const Entry& added = rows_.back();
  if (added.top < bottom + margin && added.top + added.row.height > top - margin)
    makeRow(rows_.size() - 1);
}

void TableView::fitHeight() {
  if (!options_.fitsRows) return;
  options_.height = contentHeight_;
  area_->setSize(options_.width, contentHeight_);
  setClip(Rect{0, 0, options_.width, contentHeight_});
}

// Makes the view even for a row far out of sight. showRowsInView() may drop it again, so the
// reference shouldn't be kept across a scroll.
Group& TableView::rowView(std::size_t index) {
  if (!rows_.at(index).view) makeRow(index);
  return *rows_[index].view;
}

void TableView::makeRow(std::size_t index) {
  Entry& e = rows_.at(index);
  if (e.view) return;
  e.view = Group::create();
  e.view->setPosition(0, e.top);
  content_->insert(e.view);
  // Comes last because reloadRow() skips a row without a view, and because a render callback that
  // asks for this row then finds it already made.
  reloadRow(index);
}

// The entry stays, so makeRow() can draw the row again from its fields when it comes back near.
void TableView::dropRow(std::size_t index) {
  Entry& e = rows_.at(index);
  if (!e.view) return;
  content_->remove(*e.view);
  e.view.reset();
}

// A row without a view just keeps the new fields and is drawn with them once it is made.
void TableView::updateRow(std::size_t index, std::map<std::string, std::string> fields) {
  rows_.at(index).row.fields = std::move(fields);
  reloadRow(index);
}

void TableView::reloadRow(std::size_t index) {
  Entry& e = rows_.at(index);
  if (!e.view) return;
  e.view->removeAll();
  if (e.row.background) {
    auto bg = e.view->insert(RectShape::create(0, 0, options_.width, e.row.height));
    bg->setFillColor(e.row.background);
  }
  if (options_.onRowRender) {
    auto view = e.view;  // the callback may change the rows
    TableRow row = e.row;
    options_.onRowRender(row, index, *view);
  }
}

// The table's frame, then the clip of every group around it and the screen, in the coordinates
// of the rows.
std::pair<double, double> TableView::visibleSpan() const {
  // Starts unbounded and is narrowed by each clip. A table at stage y 100 with a clip 300 high
  // shows 100 to 400; with its content at -50 the rows start at 50, so the span is 50 to 350,
  // unless an outer clip or the screen cuts it.
  double top = -std::numeric_limits<double>::infinity();
  double bottom = std::numeric_limits<double>::infinity();
  for (const Group* g = this; g; g = g->parent()) {
    if (!g->clip()) continue;
    const double origin = childOrigin(*g).y;
    top = std::max(top, origin + g->clip()->y);
    bottom = std::min(bottom, origin + g->clip()->bottom());
  }
  if (stage()) {
    top = std::max(top, 0.0);
    bottom = std::min(bottom, kContentHeight);
  }
  const double rowsAt = childOrigin(*this).y + content_->y();
  // Clips that don't overlap give an empty span here, not one of negative height.
  return {top - rowsAt, std::max(top, bottom) - rowsAt};
}

// Draws the rows within a screenful of what shows, those that show first (a row's picture asked
// for as it is drawn is then asked for first), and drops those far away.
void TableView::showRowsInView() {
  const auto [top, bottom] = visibleSpan();
  const double screen = bottom - top;
  // The first row whose bottom edge is past y: with rows at 0 to 40 and 40 to 100, y = 40 gives
  // the second.
  auto firstBelow = [this](double y) {
    return static_cast<std::size_t>(
        std::upper_bound(rows_.begin(), rows_.end(), y,
                         [](double at, const Entry& e) { return at < e.top + e.row.height; }) -
        rows_.begin());
  };
  auto makeBetween = [&](double from, double to) {
    // The size is read at each step because makeRow() runs the render callback, which may change
    // the rows.
    for (std::size_t i = firstBelow(from); i < rows_.size() && rows_[i].top < to; ++i) makeRow(i);
  };
  makeBetween(top, bottom);
  makeBetween(bottom, bottom + screen);
  makeBetween(top - screen, top);
  const double keptTop = top - kKeptScreens * screen, keptBottom = bottom + kKeptScreens * screen;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const Entry& e = rows_[i];
    if (e.view && (e.top >= keptBottom || e.top + e.row.height <= keptTop)) dropRow(i);
  }
}

// Makes the missing rows first, so that their views are told of the move too.
void TableView::viewportMoved() {
  showRowsInView();
  for (const Entry& e : rows_)
    if (e.view) e.view->viewportMoved();
}

void TableView::moveRows(double y) {
  if (content_->y() == y) return;
  content_->setY(y);
  showRowsInView();
}

void TableView::deleteAllRows() {
  content_->removeAll();
  rows_.clear();
  contentHeight_ = 0;
  fitHeight();
  // A press timer still running, or the end of the touch, then finds no row to report.
  touchedRow_.reset();
  pressed_ = false;
  content_->setY(clampScroll(content_->y()));
}

double TableView::scrollY() const {
  return content_->y();
}

// Rows 1000 high in a table of 300 scroll from -700 to 0; rows that all fit stay at 0.
double TableView::clampScroll(double y) const {
  const double lowest = std::min(0.0, options_.height - contentHeight_);
  return std::clamp(y, lowest, 0.0);
}

void TableView::scrollToY(double y, int timeMs) {
  animator().cancel(scrollAnim_);
  y = clampScroll(y);
  if (timeMs <= 0) return moveRows(y);
  const double from = content_->y();
  std::weak_ptr<DisplayObject> weak = weak_from_this();
  scrollAnim_ = animator().start(timeMs, [weak, from, y](double p) {
    if (auto self = std::static_pointer_cast<TableView>(weak.lock()))
      self->moveRows(from + (y - from) * (1 - (1 - p) * (1 - p)));
  });
}

bool TableView::interceptsDrag(const TouchEvent& e) const {
  return options_.scrolls && std::abs(e.y - e.yStart) > dragThreshold;
}

// The wheel moves the rows as a drag would, and likewise ends a press in progress.
bool TableView::scrollBy(Point delta) {
  if (!options_.scrolls) return false;
  const double before = content_->y();
  const double target = clampScroll(before + delta.y);
  if (target == before) return false;
  animator().cancel(scrollAnim_);
  moveRows(target);
  return true;
}

// Gives none above the first row and past the last. A row owns its top edge but not its bottom
// one: at 40, rows of heights 40 and 60 give the second.
std::optional<std::size_t> TableView::rowAt(double contentY) const {
  auto it = std::upper_bound(rows_.begin(), rows_.end(), contentY,
                             [](double y, const Entry& e) { return y < e.top + e.row.height; });
  if (it == rows_.end() || contentY < it->top) return std::nullopt;
  return static_cast<std::size_t>(it - rows_.begin());
}

void TableView::emit(RowPhase phase, std::size_t index) {
  if (!options_.onRowTouch || index >= rows_.size()) return;
  // The table, the view and copies of the row and callback are held until the callback returns,
  // whatever it lets go of.
  auto keep = shared_from_this();
  TableRow row = rows_[index].row;  // the callback may delete the rows
  auto view = std::static_pointer_cast<Group>(rowView(index).shared_from_this());
  auto callback = options_.onRowTouch;
  callback(RowTouchEvent{phase, index, row, *view});
}

// Called by the timer and by a move that comes late enough, whichever is first; pressed_, set
// before the callback runs, keeps the other from pressing twice.
void TableView::firePress() {
  if (!active_ || !touchedRow_ || pressed_ || dragging_) return;
  pressed_ = true;
  emit(RowPhase::Press, *touchedRow_);
}

bool TableView::handle(const TouchEvent& e) {
  auto keep = shared_from_this();
  const Point origin = childOrigin(*this);
  switch (e.phase) {
    case TouchPhase::Began: {
      animator().cancel(scrollAnim_);
      active_ = true;
      pressed_ = dragging_ = false;
      beganMs_ = e.timeMs;
      dragStartScroll_ = scrollY();
      // From stage to row coordinates: a touch at 250 on a table at 100, scrolled to -50, lies at
      // 200 in the rows.
      touchedRow_ = rowAt(e.y - origin.y - scrollY());
      if (touchedRow_) {
        std::weak_ptr<DisplayObject> weak = weak_from_this();
        pressTimer_ = animator().start(pressDelayMs, {}, [weak] {
          if (auto self = std::static_pointer_cast<TableView>(weak.lock())) self->firePress();
        });
      }
      return true;
    }
    case TouchPhase::Moved: {
      if (!active_) {  // taken over from a child: a drag from the start
        // In a table that doesn't scroll both stay false, and the rest of the touch reports
        // nothing.
        active_ = dragging_ = options_.scrolls;
        touchedRow_.reset();
        dragStartScroll_ = scrollY();
      }
      if (!dragging_ && interceptsDrag(e)) {
        dragging_ = true;
        animator().cancel(pressTimer_);
        // Only a row that was told of a press hears that it is cancelled.
        if (pressed_ && touchedRow_) emit(RowPhase::Cancelled, *touchedRow_);
        pressed_ = false;
      }
      if (dragging_) {
        moveRows(clampScroll(dragStartScroll_ + e.y - e.yStart));
      } else if (e.timeMs - beganMs_ >= pressDelayMs) {
        firePress();
      }
      return true;
    }
    case TouchPhase::Ended: {
      animator().cancel(pressTimer_);
      const bool wasActive = active_;
      active_ = false;
      if (!wasActive || dragging_ || !touchedRow_) return true;
      const std::size_t row = *touchedRow_;
      const double dx = e.x - e.xStart, dy = e.y - e.yStart;
      // A move of -55 across and 10 down is a swipe left; with 20 or more up or down it is none.
      // This is tested before pressed_, so a swipe after a press ends in the swipe phase instead
      // of a release.
      if (std::abs(dx) >= kSwipeMin && std::abs(dy) < kSwipeMaxVertical) {
        emit(dx < 0 ? RowPhase::SwipeLeft : RowPhase::SwipeRight, row);
      } else if (pressed_) {
        emit(RowPhase::Release, row);
      } else if (e.timeMs - beganMs_ >= pressDelayMs) {
        emit(RowPhase::Press, row);  // held long enough, no frame came between
        // The press callback may have deleted the rows; emit() checks the index again.
        emit(RowPhase::Release, row);
      } else {
        emit(RowPhase::Tap, row);
      }
      pressed_ = false;
      return true;
    }
    case TouchPhase::Cancelled:
      animator().cancel(pressTimer_);
      if (active_ && pressed_ && touchedRow_) emit(RowPhase::Cancelled, *touchedRow_);
      active_ = pressed_ = false;
      return true;
  }
  return false;
}

}  // namespace platform
