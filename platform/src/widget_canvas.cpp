// The drawing canvas: touches become strokes, undo and erase, and the pixels they change.
#include <algorithm>
#include <cmath>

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

template <class Edit>
void Canvas::eachPixels(Edit edit) {
  std::erase_if(pixels_, [&](const std::unique_ptr<Pixels>& p) { return !edit(*p); });
}

Canvas::Pixels* Canvas::pixelsAt(int scale) const {
  for (const auto& p : pixels_)
    if (p->scale == scale) return p.get();
  return nullptr;
}

void Canvas::setCaptureScale(int scale) {
  if (scale == captureScale_) return;
  captureScale_ = scale;
  pixels_.clear();  // the next frame keeps the ones it needs
}

void Canvas::setPicture(std::shared_ptr<Image> picture) {
  if (!picture && !picture_) return;
  if (picture) picture->removeSelf();  // drawn by the canvas alone
  Rect box = picture_ ? picture_->localBounds() : Rect{};
  const bool first = !picture_;
  picture_ = std::move(picture);
  if (picture_) box = box.united(picture_->localBounds());
  eachPixels([&](Pixels& p) { return first && p.pictureAdded(*this); });
  repainted(box);
}

bool Canvas::touch(const TouchEvent& event) {
  Point p{event.x - x(), event.y - y()};
  for (const Group* g = parent(); g; g = g->parent()) p.x -= g->x(), p.y -= g->y();
  if (!strictlyInside(area_, p)) return false;
  switch (event.phase) {
    case TouchPhase::Began:
      beginStroke(p, timeOf(event));
      break;
    case TouchPhase::Moved:
      if (inProgress_) extendStroke(p, timeOf(event));
      break;
    case TouchPhase::Ended:
    case TouchPhase::Cancelled:
      inProgress_ = false;
      break;
  }
  return true;
}

std::int64_t Canvas::timeOf(const TouchEvent& event) {
  constexpr std::int64_t kTakenUpAfterMs = 1000;
  if (!clockOrigin_) {
    std::int64_t last = -kTakenUpAfterMs;
    for (const Stroke& s : strokes_)
      if (!s.times.empty()) last = std::max(last, s.times.back());
    clockOrigin_ = event.timeMs - (last + kTakenUpAfterMs);
  }
  return event.timeMs - *clockOrigin_;
}

void Canvas::beginStroke(Point p, std::int64_t timeMs) {
  strokes_.push_back({color_, lineWidth_, {p}, {timeMs}});
  extents_.push_back({{p.x, p.y, 0, 0}, {}});
  inProgress_ = true;
  strokesBox_ = strokesBox_.united(strokeBox(strokes_.size() - 1));
  eachPixels([&](Pixels& pixels) {
    if (!pixels.covers(strokeBox(strokes_.size() - 1))) return false;
    pixels.began(*this);
    return true;
  });
  repainted(strokeBox(strokes_.size() - 1));
}

void Canvas::extendStroke(Point p, std::int64_t timeMs) {
  if (inProgress_ && p != strokes_.back().points.back()) add(p, timeMs);
}

// The pixels are repainted once over all the new segments: a replay adds many points a frame.
void Canvas::extendStroke(std::span<const Point> points, std::int64_t timeMs) {
  if (!inProgress_) return;
  std::optional<Rect> box;
  for (const Point& p : points) {
    if (p == strokes_.back().points.back()) continue;
    const Rect added = append(p, timeMs);
    box = box ? box->united(added) : added;
  }
  if (box) paint(*box);
}

void Canvas::add(Point p, std::int64_t timeMs) {
  paint(append(p, timeMs));
}

void Canvas::paint(const Rect& box) {
  eachPixels([&](Pixels& p) {
    if (!p.covers(box)) return false;
    p.moved(*this, box);
    return true;
  });
  repainted(box);
}

Rect Canvas::append(Point p, std::int64_t timeMs) {
  Stroke& s = strokes_.back();
  Extent& e = extents_.back();
  const Point from = s.points.back();
  s.points.push_back(p);
  // A stroke put back without times keeps none.
  if (s.times.size() + 1 == s.points.size())
    s.times.push_back(std::max(timeMs, s.times.empty() ? timeMs : s.times.back()));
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
  return box;
}

void Canvas::undo() {
  if (strokes_.empty()) return;
  const Region where = strokeRegion(strokes_.size() - 1);
  strokes_.pop_back();
  extents_.pop_back();
  inProgress_ = false;
  strokesBox_ = {};
  for (std::size_t i = 0; i < strokes_.size(); ++i) strokesBox_ = strokesBox_.united(strokeBox(i));
  eachPixels([&](Pixels& p) {
    p.undone(*this, where);
    return true;
  });
  for (const Rect& piece : where) repainted(piece);  // the frame, too, only where it lay
}

void Canvas::erase() {
  if (strokes_.empty()) return;
  const Rect box = strokesBox_;
  strokes_.clear();
  extents_.clear();
  inProgress_ = false;
  strokesBox_ = {};
  eachPixels([&](Pixels& p) {
    p.erased(*this, box);
    return true;
  });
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

std::optional<Canvas::KeptPixels> Canvas::keptPixels(const Rect& box, int scale) const {
  const Pixels* p = pixelsAt(scale);
  const Rect local = box.translated(-x(), -y());
  if (!p || !p->covers(local)) return std::nullopt;
  cairo_surface_flush(p->shown.surface);
  const int stride = cairo_image_surface_get_stride(p->shown.surface);
  const auto col = std::lround((local.x - p->rect.x) * scale);
  const auto row = std::lround((local.y - p->rect.y) * scale);
  const Rect& o = p->opaque;
  const bool opaque = local.x >= o.x && local.y >= o.y && local.right() <= o.right() &&
                      local.bottom() <= o.bottom();
  return KeptPixels{cairo_image_surface_get_data(p->shown.surface) + row * stride + col * 4, stride,
                    opaque};
}

void Canvas::draw(DrawContext& ctx) const {
  Pixels* pixels = pixelsAt(ctx.scale);
  // A capture at a scale nothing is kept at paints straight, leaving what is kept as it is.
  if (!pixels && ctx.capture) return Pixels::drawUncached(*this, ctx);
  if (!pixels) {
    // A new screen scale: what was kept at the old one, unless it is the capture's, goes.
    std::erase_if(pixels_,
                  [&](const std::unique_ptr<Pixels>& p) { return p->scale != captureScale_; });
    pixels = pixels_.emplace_back(std::make_unique<Pixels>(*this, ctx.scale)).get();
  }
  // Painted while the screen draws, so that the capture itself only reads them.
  if (!ctx.capture && captureScale_ > 0 && !pixelsAt(captureScale_))
    pixels_.push_back(std::make_unique<Pixels>(*this, captureScale_));
  cairo_t* cr = ctx.cr;
  cairo_save(cr);
  cairo_set_source_surface(cr, pixels->shown.surface, x() + pixels->rect.x, y() + pixels->rect.y);
  cairo_paint_with_alpha(cr, ctx.alpha * alpha());
  cairo_restore(cr);
}

}  // namespace platform
