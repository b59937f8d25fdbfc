// The canvas's cached pixels: painting everything once, then only what each change touches.
#include "src/widget_canvas_pixels.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Room around the drawing area for the widest brush, so that changing brushes seldom means
// painting everything again on bigger pixels.
constexpr double kBrushRoom = 16;

void strokeStyle(cairo_t* cr, const Stroke& s, double alpha) {
  setSourceColor(cr, s.color, alpha);
  cairo_set_line_width(cr, s.width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
}

// The whole stroke as one path: a lone point closes on itself, which the round cap makes a dot.
void paintStroke(cairo_t* cr, const Stroke& s, double alpha = 1) {
  const auto& p = s.points;
  if (p.empty()) return;
  cairo_new_path(cr);
  cairo_move_to(cr, p[0].x, p[0].y);
  if (p.size() == 1) cairo_close_path(cr);
  for (std::size_t i = 1; i < p.size(); ++i) cairo_line_to(cr, p[i].x, p[i].y);
  strokeStyle(cr, s, alpha);
  cairo_stroke(cr);
}

Rect segmentBox(Point a, Point b) {
  const double l = std::min(a.x, b.x), t = std::min(a.y, b.y);
  return {l, t, std::max(a.x, b.x) - l, std::max(a.y, b.y) - t};
}

// Intersects even when `r` has no width or height (a point, a straight segment).
bool meets(const Rect& r, double reach, const Rect& box) {
  return r.x - reach < box.right() && box.x < r.right() + reach && r.y - reach < box.bottom() &&
         box.y < r.bottom() + reach;
}

bool meetsAny(const Rect& r, double reach, const std::vector<const Rect*>& boxes) {
  for (const Rect* b : boxes)
    if (meets(r, reach, *b)) return true;
  return false;
}

Rect cachedRect(const Canvas& c, int scale) {
  Rect r = c.area().expanded(std::max(kBrushRoom, c.lineWidth() / 2 + 1));
  if (c.picture()) r = r.united(c.picture()->localBounds());
  r = r.united(c.localBounds().translated(-c.x(), -c.y()).expanded(1));
  return snapToPixels(r, scale);
}

}  // namespace

Canvas::Pixels::Surface::Surface(const Rect& rect, int scale) {
  surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
                                       static_cast<int>(std::lround(rect.width * scale)),
                                       static_cast<int>(std::lround(rect.height * scale)));
  cairo_surface_set_device_scale(surface, scale, scale);
  cr = cairo_create(surface);
  cairo_translate(cr, -rect.x, -rect.y);
}

Canvas::Pixels::Surface::~Surface() {
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

Canvas::Pixels::Pixels(const Canvas& c, int s)
    : scale(s), rect(cachedRect(c, s)), base(rect, s), under(rect, s), shown(rect, s) {
  // As many live strokes as the limits allow, the newest always among them.
  const auto& strokes = c.strokes_;
  const std::size_t n = strokes.size();
  baseCount = n > 0 ? n - 1 : 0;
  std::size_t points = n > 0 ? strokes[n - 1].points.size() : 0;
  while (baseCount > 0 && n - baseCount < kLiveStrokes &&
         points + strokes[baseCount - 1].points.size() <= kLivePoints)
    points += strokes[--baseCount].points.size();

  if (c.picture_) {
    DrawContext ctx{base.cr, scale};
    c.picture_->draw(ctx);
    pictureOpaque(c);
  }
  for (std::size_t i = 0; i < baseCount; ++i) paintStroke(base.cr, strokes[i]);
  copy(under, base, {rect});
  for (std::size_t i = baseCount; i + 1 < n; ++i) paintStroke(under.cr, strokes[i]);
  copy(shown, under, {rect});
  if (n > 0) paintStroke(shown.cr, strokes[n - 1]);
}

bool Canvas::Pixels::covers(const Rect& box) const {
  return box.x >= rect.x && box.y >= rect.y && box.right() <= rect.right() &&
         box.bottom() <= rect.bottom();
}

void Canvas::Pixels::began(const Canvas& c) {
  const std::size_t n = c.strokes_.size();
  // `under` gains the stroke that was the newest: all that `shown` has more.
  if (n >= 2 && !underHasNewest) copy(under, shown, c.strokeRegion(n - 2));
  underHasNewest = false;
  dropNext();  // the undos in a row are over
  fold(c);
  moved(c, c.strokeBox(n - 1));
}

void Canvas::Pixels::moved(const Canvas& c, const Rect& box) {
  const std::size_t n = c.strokes_.size();
  repaint(c, shown, &under, {box}, n - 1, n);
}

void Canvas::Pixels::undone(const Canvas& c, const Region& where) {
  const std::size_t n = c.strokes_.size();
  if (!underHasNewest) {
    copy(shown, under, where);
    underHasNewest = true;
    return;  // a single undo, as often as not: no more
  }
  // `under` holds the removed stroke too: repaint from `base`, unless that holds it as well;
  // then `next`, made meanwhile, takes its place.
  if (baseCount > n) {
    buildNext(c, static_cast<std::size_t>(-1));
    std::swap(base.surface, next->surface);
    std::swap(base.cr, next->cr);
    baseCount = nextCount;
    nextStarted = false;
  }
  repaint(c, shown, &base, where, baseCount, n);
  copy(under, shown, where);
  // The undos in a row that can still repaint from `base` share the making of `next`.
  if (baseCount == 0) return;
  if (!nextStarted) startNext(c);
  std::size_t left = 0;
  for (std::size_t i = nextDone; i < nextCount; ++i) left += c.strokes_[i].points.size();
  const std::size_t turns = n - baseCount + 1;
  buildNext(c, (left + turns - 1) / turns);
}

void Canvas::Pixels::startNext(const Canvas& c) {
  const auto& strokes = c.strokes_;
  // The strokes that will be live then: as many below `base`'s top as the limits allow, one at
  // least.
  nextCount = baseCount - 1;
  std::size_t points = strokes[nextCount].points.size();
  while (nextCount > 0 && baseCount - nextCount < kLiveStrokes &&
         points + strokes[nextCount - 1].points.size() <= kLivePoints)
    points += strokes[--nextCount].points.size();
  if (!next) next = std::make_unique<Surface>(rect, scale);
  cairo_t* cr = next->cr;
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_restore(cr);
  if (c.picture_) {
    DrawContext ctx{cr, scale};
    c.picture_->draw(ctx);
  }
  nextDone = 0;
  nextStarted = true;
}

void Canvas::Pixels::buildNext(const Canvas& c, std::size_t points) {
  if (!nextStarted) startNext(c);
  for (std::size_t painted = 0; nextDone < nextCount && painted < points; ++nextDone) {
    paintStroke(next->cr, c.strokes_[nextDone]);
    painted += c.strokes_[nextDone].points.size();
  }
}

void Canvas::Pixels::dropNext() {
  next.reset();
  nextStarted = false;
}

void Canvas::Pixels::erased(const Canvas& c, const Rect& box) {
  dropNext();
  baseCount = 0;
  underHasNewest = false;
  repaint(c, base, nullptr, {box}, 0, 0);
  copy(under, base, {box});
  copy(shown, base, {box});
}

bool Canvas::Pixels::pictureAdded(const Canvas& c) {
  if (!covers(c.picture_->localBounds())) return false;
  dropNext();
  // Beneath what is there: the strokes stay in front.
  for (Surface* s : {&base, &under, &shown}) {
    cairo_save(s->cr);
    cairo_set_operator(s->cr, CAIRO_OPERATOR_DEST_OVER);
    DrawContext ctx{s->cr, scale};
    c.picture_->draw(ctx);
    cairo_restore(s->cr);
  }
  pictureOpaque(c);
  return true;
}

void Canvas::Pixels::pictureOpaque(const Canvas& c) {
  const Image& p = *c.picture_;
  const Rect box = p.localBounds();
  // Drawn with its edges on whole pixels, an opaque picture leaves no pixel half covered.
  const bool whole = snapToPixels(box, scale) == box;
  opaque = p.visible() && p.alpha() == 1 && p.opaque() && whole ? box : Rect{};
}

void Canvas::Pixels::drawUncached(const Canvas& c, DrawContext& ctx) {
  cairo_t* cr = ctx.cr;
  cairo_save(cr);
  cairo_translate(cr, c.x(), c.y());
  const double alpha = ctx.alpha * c.alpha();
  if (c.picture_) {
    DrawContext inner{cr, ctx.scale, alpha};
    inner.capture = ctx.capture;
    c.picture_->draw(inner);
  }
  for (const Stroke& s : c.strokes_) paintStroke(cr, s, alpha);
  cairo_restore(cr);
}

// Live strokes beyond the limits go into `base`, oldest first; the newest never does.
void Canvas::Pixels::fold(const Canvas& c) {
  const auto& strokes = c.strokes_;
  const std::size_t n = strokes.size();
  std::size_t points = 0;
  for (std::size_t i = baseCount; i < n; ++i) points += strokes[i].points.size();
  while (n - baseCount > 1 && (n - baseCount > kLiveStrokes || points > kLivePoints)) {
    paintStroke(base.cr, strokes[baseCount]);
    points -= strokes[baseCount++].points.size();
  }
}

bool Canvas::Pixels::clipTo(cairo_t* cr, const Region& where) const {
  bool any = false;
  for (const Rect& box : where) {
    const Rect r = snapToPixels(box.intersection(rect), scale);
    if (r.empty()) continue;
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    any = true;
  }
  if (any) cairo_clip(cr);
  return any;
}

void Canvas::Pixels::copy(Surface& to, const Surface& from, const Region& where) const {
  cairo_t* cr = to.cr;
  cairo_save(cr);
  if (clipTo(cr, where)) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, from.surface, rect.x, rect.y);
    cairo_paint(cr);
  }
  cairo_restore(cr);
}

void Canvas::Pixels::repaint(const Canvas& c, Surface& to, const Surface* from, const Region& where,
                             std::size_t first, std::size_t last) const {
  cairo_t* cr = to.cr;
  cairo_save(cr);
  if (!clipTo(cr, where)) {
    cairo_restore(cr);
    return;
  }
  if (from) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, from->surface, rect.x, rect.y);
    cairo_paint(cr);
  } else {
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);  // the picture draws with the current operator
    if (c.picture_) {
      DrawContext ctx{cr, scale};
      c.picture_->draw(ctx);
    }
  }
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  for (std::size_t i = first; i < last; ++i) strokeNear(cr, c.strokes_[i], c.extents_[i], where);
  cairo_restore(cr);
}

// Paints, inside `where`, what the whole stroke paints there, from only the segments that reach
// into it. They go in runs of the stroke's own path, each with one more segment at either end:
// a run then begins and ends at points too far away for their caps (which differ from the joins
// the whole path has there) to reach in.
void Canvas::Pixels::strokeNear(cairo_t* cr, const Stroke& s, const Extent& e,
                                const Region& where) {
  const double reach = s.width / 2 + 1;
  std::vector<const Rect*> near;
  for (const Rect& box : where)
    if (meets(e.points, reach, box)) near.push_back(&box);
  if (near.empty()) return;
  const auto& p = s.points;
  cairo_new_path(cr);
  if (p.size() == 1) {
    cairo_move_to(cr, p[0].x, p[0].y);
    cairo_close_path(cr);
  }
  // The run of segments [from, to] (segment j ends at point j) not yet added to the path.
  std::size_t from = 0, to = 0;
  auto flush = [&] {
    if (from == 0) return;
    cairo_move_to(cr, p[from - 1].x, p[from - 1].y);
    for (std::size_t j = from; j <= to; ++j) cairo_line_to(cr, p[j].x, p[j].y);
  };
  std::vector<const Rect*> boxes;
  for (std::size_t chunk = 0; chunk < e.chunks.size(); ++chunk) {
    boxes.clear();
    for (const Rect* box : near)
      if (meets(e.chunks[chunk], reach, *box)) boxes.push_back(box);
    if (boxes.empty()) continue;
    const std::size_t end = std::min((chunk + 1) * kChunk, p.size() - 1);
    for (std::size_t j = chunk * kChunk + 1; j <= end; ++j) {
      if (!meetsAny(segmentBox(p[j - 1], p[j]), reach, boxes)) continue;
      const std::size_t lo = std::max<std::size_t>(1, j - 1), hi = std::min(p.size() - 1, j + 1);
      if (from != 0 && lo <= to + 1) {
        to = std::max(to, hi);
      } else {
        flush();
        from = lo, to = hi;
      }
    }
  }
  flush();
  strokeStyle(cr, s, 1);
  cairo_stroke(cr);
}

}  // namespace platform
