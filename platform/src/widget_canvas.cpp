// The drawing canvas: touches become strokes, undo and erase, and the pixels they change.
#include <algorithm>

#include "platform/canvas.h"
#include "src/widget_canvas_pixels.h"

namespace platform {

namespace {

void extend(Rect& r, Point p) {
  const double l = std::min(r.x, p.x), t = std::min(r.y, p.y);
  r = {l, t, std::max(r.right(), p.x) - l, std::max(r.bottom(), p.y) - t};
}

bool strictlyInside(const Rect& r, Point p) {
  return p.x > r.x && p.x < r.right() && p.y > r.y && p.y < r.bottom();
}

}  // namespace

Canvas::Canvas() = default;
Canvas::~Canvas() = default;

std::shared_ptr<Canvas> Canvas::create() {
  return std::shared_ptr<Canvas>(new Canvas());
}

void Canvas::setPicture(std::shared_ptr<Image> picture) {
  if (!picture && !picture_) return;
  if (picture) picture->removeSelf();  // drawn by the canvas alone
  Rect box = picture_ ? picture_->localBounds() : Rect{};
  const bool first = !picture_;
  picture_ = std::move(picture);
  if (picture_) box = box.united(picture_->localBounds());
  if (pixels_ && !(first && pixels_->pictureAdded(*this))) pixels_.reset();
  repainted(box);
}

bool Canvas::touch(const TouchEvent& event) {
  Point p{event.x - x(), event.y - y()};
  for (const Group* g = parent(); g; g = g->parent()) p.x -= g->x(), p.y -= g->y();
  if (!strictlyInside(area_, p)) return false;
  switch (event.phase) {
    case TouchPhase::Began:
      strokes_.push_back({color_, lineWidth_, {p}});
      extents_.push_back({{p.x, p.y, 0, 0}, {}});
      inProgress_ = true;
      strokesBox_ = strokesBox_.united(strokeBox(strokes_.size() - 1));
      if (pixels_ && !pixels_->covers(strokeBox(strokes_.size() - 1))) pixels_.reset();
      if (pixels_) pixels_->began(*this);
      repainted(strokeBox(strokes_.size() - 1));
      break;
    case TouchPhase::Moved:
      if (inProgress_ && p != strokes_.back().points.back()) add(p);
      break;
    case TouchPhase::Ended:
    case TouchPhase::Cancelled:
      inProgress_ = false;
      break;
  }
  return true;
}

void Canvas::add(Point p) {
  Stroke& s = strokes_.back();
  Extent& e = extents_.back();
  const Point from = s.points.back();
  s.points.push_back(p);
  extend(e.points, p);
  // Chunk c holds the segments ending at points c*kChunk+1 to (c+1)*kChunk.
  const std::size_t chunk = (s.points.size() - 2) / kChunk;
  if (chunk == e.chunks.size()) e.chunks.push_back({from.x, from.y, 0, 0});
  extend(e.chunks[chunk], from);
  extend(e.chunks[chunk], p);
  Rect box{from.x, from.y, 0, 0};
  extend(box, p);
  box = box.expanded(s.width / 2 + 1);
  strokesBox_ = strokesBox_.united(box);
  if (pixels_ && !pixels_->covers(box)) pixels_.reset();
  if (pixels_) pixels_->moved(*this, box);
  repainted(box);
}

void Canvas::undo() {
  if (strokes_.empty()) return;
  const Rect box = strokeBox(strokes_.size() - 1);
  const Region where = strokeRegion(strokes_.size() - 1);
  strokes_.pop_back();
  extents_.pop_back();
  inProgress_ = false;
  strokesBox_ = {};
  for (std::size_t i = 0; i < strokes_.size(); ++i) strokesBox_ = strokesBox_.united(strokeBox(i));
  if (pixels_ && !pixels_->undone(*this, where)) pixels_.reset();
  repainted(box);
}

void Canvas::erase() {
  if (strokes_.empty()) return;
  const Rect box = strokesBox_;
  strokes_.clear();
  extents_.clear();
  inProgress_ = false;
  strokesBox_ = {};
  if (pixels_) pixels_->erased(*this, box);
  repainted(box);
}

Rect Canvas::strokeBox(std::size_t index) const {
  return extents_[index].points.expanded(strokes_[index].width / 2 + 1);
}

Canvas::Region Canvas::strokeRegion(std::size_t index) const {
  const Extent& e = extents_[index];
  if (e.chunks.empty()) return {strokeBox(index)};
  Region region;
  for (const Rect& chunk : e.chunks)
    region.push_back(chunk.expanded(strokes_[index].width / 2 + 1));
  return region;
}

void Canvas::repainted(const Rect& box) {
  changed(box.translated(x(), y()));
}

Rect Canvas::localBounds() const {
  // The strokes' own extent, without the room kept for antialiasing: a capture of strokes that
  // stay on the picture is the picture's size.
  Rect r = strokesBox_.expanded(-1);
  if (picture_) r = r.united(picture_->localBounds());
  return r.translated(x(), y());
}

void Canvas::draw(DrawContext& ctx) const {
  if (!pixels_ || pixels_->scale != ctx.scale) {
    // A capture at another scale than the screen's paints straight, leaving the cache as it is.
    if (ctx.capture) return Pixels::drawUncached(*this, ctx);
    pixels_ = std::make_unique<Pixels>(*this, ctx.scale);
  }
  cairo_t* cr = ctx.cr;
  cairo_save(cr);
  cairo_set_source_surface(cr, pixels_->shown.surface, x() + pixels_->rect.x,
                           y() + pixels_->rect.y);
  cairo_paint_with_alpha(cr, ctx.alpha * alpha());
  cairo_restore(cr);
}

}  // namespace platform
