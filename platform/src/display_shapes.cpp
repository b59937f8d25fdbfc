// Rectangles, lines and circles.
#include <algorithm>
#include <cmath>

#include "platform/display.h"
#include "src/render_draw.h"

namespace platform {

// The shape's alpha multiplies the color's own: a color with a = 0.5 drawn at alpha 0.5 comes out
// at 0.25.
void setSourceColor(cairo_t* cr, const Color& c, double alpha) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha);
}

// --- RectShape ---

std::shared_ptr<RectShape> RectShape::create(double x, double y, double width, double height) {
  std::shared_ptr<RectShape> r(new RectShape());
  r->setPosition(x, y);
  r->setSize(width, height);
  return r;
}

void RectShape::setFillColor(std::optional<Color> fill) {
  fill_ = fill;
  changed(localBounds());
}

// The width takes part in localBounds(), so the change goes through edit() instead of the plain
// changed() that the color setters use.
void RectShape::setStroke(Color color, double width) {
  edit([&] { stroke_ = color, strokeWidth_ = width; });
}

void RectShape::setCornerRadius(double radius) {
  radius_ = radius;
  changed(localBounds());
}

void RectShape::setTint(Color tint) {
  tint_ = tint;
  changed(localBounds());
}

// Cairo centers a stroke on the path, so half of it lies outside the rectangle: a width of 4
// widens the bounds by 2 on each side.
Rect RectShape::localBounds() const {
  return DisplayObject::localBounds().expanded(strokeWidth_ / 2);
}

void RectShape::draw(DrawContext& ctx) const {
  cairo_t* cr = ctx.cr;
  const Point a = anchorOffset();
  const double x0 = x() + a.x, y0 = y() + a.y, w = width(), h = height();
  // Capped at half the shorter side so that opposite corners can't overlap: a 100 by 20 rectangle
  // with radius 30 is drawn with 10. A radius of zero or less takes the plain rectangle branch.
  const double r = std::min({radius_, w / 2, h / 2});
  cairo_new_path(cr);
  if (r > 0) {
    cairo_new_sub_path(cr);
    // cairo_arc draws a straight line from the current point to its start, so the four quarter
    // turns, clockwise from the top right, bring three sides with them. Closing the path adds the
    // top one.
    cairo_arc(cr, x0 + w - r, y0 + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x0 + w - r, y0 + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x0 + r, y0 + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
  } else {
    cairo_rectangle(cr, x0, y0, w, h);
  }
  const double alpha = ctx.alpha * this->alpha();
  if (fill_) {
    setSourceColor(cr, fill_->times(tint_), alpha);
    // The path is kept because the stroke below uses it again.
    cairo_fill_preserve(cr);
  }
  if (strokeWidth_ > 0) {
    setSourceColor(cr, stroke_.times(tint_), alpha);
    cairo_set_line_width(cr, strokeWidth_);
    cairo_stroke_preserve(cr);
  }
  // The preserving calls leave the path in the shared context; without this it would still be
  // there for whatever is drawn next.
  cairo_new_path(cr);
}

// --- Line ---

std::shared_ptr<Line> Line::create(std::vector<Point> points, double width, Color color) {
  std::shared_ptr<Line> l(new Line());
  // Set before the points go in, because append() reports areas that depend on the stroke width.
  l->strokeWidth_ = width;
  l->color_ = color;
  for (const Point& p : points) l->append(p);
  return l;
}

// Points are relative to the line's position. pointBounds_ grows with each one, so localBounds()
// needn't walk the list: (0, 0) followed by (10, -5) gives x 0, y -5, width 10, height 5.
void Line::append(Point p) {
  points_.push_back(p);
  const Rect dot{p.x, p.y, 0, 0};
  if (points_.size() == 1) {
    pointBounds_ = dot;
  } else {
    const double l = std::min(pointBounds_.x, p.x), t = std::min(pointBounds_.y, p.y);
    pointBounds_ = {l, t, std::max(pointBounds_.right(), p.x) - l,
                    std::max(pointBounds_.bottom(), p.y) - t};
  }
  if (points_.size() == 1) {
    changed(localBounds());
  } else {
    // Only the newest segment is reported, not the whole line: with five points it starts at index
    // 3.
    changed(segmentBounds(points_.size() - 2), Change::Append);
  }
}

void Line::setColor(Color color) {
  color_ = color;
  changed(localBounds());
}

Rect Line::localBounds() const {
  if (points_.empty()) return {};
  // The caps reach half the width beyond the points; one more point covers antialiasing.
  return pointBounds_.translated(x(), y()).expanded(strokeWidth_ / 2 + 1);
}

// Covers the points from the given index to the end, padded like localBounds(). The index must be
// below points_.size(), since it is read unchecked.
Rect Line::segmentBounds(std::size_t from) const {
  Rect r{points_[from].x, points_[from].y, 0, 0};
  for (std::size_t i = from + 1; i < points_.size(); ++i) {
    const Point& p = points_[i];
    const double l = std::min(r.x, p.x), t = std::min(r.y, p.y);
    r = {l, t, std::max(r.right(), p.x) - l, std::max(r.bottom(), p.y) - t};
  }
  return r.translated(x(), y()).expanded(strokeWidth_ / 2 + 1);
}

// Draws the tail of the line starting at a point index; 0 gives all of it, and an index past the
// end draws nothing.
void Line::drawFrom(DrawContext& ctx, std::size_t from) const {
  if (from >= points_.size()) return;
  cairo_t* cr = ctx.cr;
  cairo_new_path(cr);
  cairo_move_to(cr, x() + points_[from].x, y() + points_[from].y);
  if (from + 1 == points_.size()) {
    cairo_close_path(cr);  // a lone point: the round cap makes it a dot
  }
  for (std::size_t i = from + 1; i < points_.size(); ++i)
    cairo_line_to(cr, x() + points_[i].x, y() + points_[i].y);
  setSourceColor(cr, color_, ctx.alpha * alpha());
  cairo_set_line_width(cr, strokeWidth_);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

void Line::draw(DrawContext& ctx) const {
  drawFrom(ctx, 0);
}

// --- Circle ---

std::shared_ptr<Circle> Circle::create(double cx, double cy, double radius, Color fill) {
  std::shared_ptr<Circle> c(new Circle());
  c->fill_ = fill;
  // With the anchor in the middle, the position is the center and the size is the diameter.
  c->setAnchor(0.5, 0.5);
  c->setPosition(cx, cy);
  c->setSize(radius * 2, radius * 2);
  return c;
}

void Circle::setFillColor(Color fill) {
  fill_ = fill;
  changed(localBounds());
}

void Circle::setTint(Color tint) {
  tint_ = tint;
  changed(localBounds());
}

void Circle::draw(DrawContext& ctx) const {
  cairo_t* cr = ctx.cr;
  const Rect b = localBounds();
  cairo_new_path(cr);
  // Center and radius come from the bounds, so a later move or resize is followed without a stored
  // radius. Only the width sets the radius.
  cairo_arc(cr, b.x + b.width / 2, b.y + b.height / 2, b.width / 2, 0, 2 * M_PI);
  setSourceColor(cr, fill_.times(tint_), ctx.alpha * alpha());
  cairo_fill(cr);
}

}  // namespace platform
