// Scroll views: a clipped window onto a content group, dragged or scrolled with an animation.
#include <algorithm>
#include <cmath>

#include "platform/widgets.h"
#include "widget_window.h"

namespace platform {

// Shows part of a content group through a framed window and scrolls by moving that group, so
// positions run from zero at the start to negative values further on. Drags arrive in handle(),
// which leaves the content alone until the drag threshold is passed; scrollBy() jumps, and
// scrollTo() may animate. All of them end in moveContent(), which also tells the content that its
// viewport moved. A new touch cancels a running animation, so that the two don't pull against each
// other.
std::shared_ptr<ScrollView> ScrollView::create(ScrollViewOptions options) {
  std::shared_ptr<ScrollView> v(new ScrollView());
  frameWindow(*v, options.x, options.y, options.width, options.height, options.background,
              options.name);
  v->content_ = v->insert(Group::create());
  v->contentWidth_ = options.contentWidth > 0 ? options.contentWidth : options.width;
  v->contentHeight_ = options.contentHeight > 0 ? options.contentHeight : options.height;
  v->options_ = std::move(options);
  ScrollView* self = v.get();
  v->addTouchListener([self](const TouchEvent& e) { return self->handle(e); });
  return v;
}

void ScrollView::setContentSize(double width, double height) {
  contentWidth_ = width;
  contentHeight_ = height;
}

// Content 500 wide in a window of 300 may lie from -200 to 0; content narrower than the window
// stays at 0. An axis that doesn't scroll keeps its present position, whatever is asked.
Point ScrollView::clamp(Point o) const {
  const double minX = std::min(0.0, options_.width - contentWidth_);
  const double minY = std::min(0.0, options_.height - contentHeight_);
  return {options_.horizontalScroll ? std::clamp(o.x, minX, 0.0) : content_->x(),
          options_.verticalScroll ? std::clamp(o.y, minY, 0.0) : content_->y()};
}

void ScrollView::scrollTo(Point target, int timeMs) {
  animator().cancel(anim_);
  target_ = target;
  if (timeMs <= 0) return moveContent(target);
  const Point from = offset();
  // The animation may outlast the view, so it holds no share in it and does nothing once the view
  // is gone.
  std::weak_ptr<DisplayObject> weak = weak_from_this();
  anim_ = animator().start(timeMs, [weak, from, target](double p) {
    auto self = std::static_pointer_cast<ScrollView>(weak.lock());
    if (!self) return;
    const double e = 1 - (1 - p) * (1 - p);  // ease out
    self->moveContent({from.x + (target.x - from.x) * e, from.y + (target.y - from.y) * e});
  });
}

// The lists in the content draw the rows that come into view.
void ScrollView::moveContent(Point to) {
  if (Point{content_->x(), content_->y()} == to) return;
  content_->setPosition(to.x, to.y);
  content_->viewportMoved();
}

bool ScrollView::scrolling() const {
  return animator().running(anim_);
}

bool ScrollView::interceptsDrag(const TouchEvent& e) const {
  return (options_.horizontalScroll && std::abs(e.x - e.xStart) > dragThreshold) ||
         (options_.verticalScroll && std::abs(e.y - e.yStart) > dragThreshold);
}

// With snapX at 50, x = -70 is -1.4 cells: a negative way gives -100, a positive one -50, and none
// rounds to the nearest, -50. Going by the way lets even a small scrollBy() step reach the next
// cell instead of rounding back.
double ScrollView::snapped(double x, double way) const {
  if (options_.snapX <= 0) return x;
  const double cells = x / options_.snapX;
  return (way < 0   ? std::floor(cells)
          : way > 0 ? std::ceil(cells)
                    : std::round(cells)) *
         options_.snapX;
}

bool ScrollView::scrollBy(Point delta) {
  const Point before = offset();
  const Point target = clamp({snapped(before.x + delta.x, delta.x), before.y + delta.y});
  if (target.x == before.x && target.y == before.y) return false;
  animator().cancel(anim_);
  moveContent(target);
  return true;
}

bool ScrollView::handle(const TouchEvent& e) {
  switch (e.phase) {
    case TouchPhase::Began:
      animator().cancel(anim_);
      dragStartOffset_ = offset();
      dragging_ = false;
      return true;
    case TouchPhase::Moved:
      if (!dragging_ && interceptsDrag(e)) {
        dragging_ = true;
        dragStartOffset_ = offset();
      }
      if (dragging_)
        moveContent(
            clamp({dragStartOffset_.x + e.x - e.xStart, dragStartOffset_.y + e.y - e.yStart}));
      return true;
    case TouchPhase::Ended:
    case TouchPhase::Cancelled:
      if (dragging_ && options_.snapX > 0) {
        constexpr int kSettleMs = 150;
        // Clamped after snapping, since the end of the content need not fall on a cell.
        scrollTo(clamp({snapped(offset().x), offset().y}), kSettleMs);
      }
      dragging_ = false;
      return true;
  }
  return false;
}

}  // namespace platform
