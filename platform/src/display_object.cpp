// Display objects and groups: properties, the tree, and how a change travels up to the stage as
// a dirty area.
#include <algorithm>

#include "platform/display.h"
#include "src/render_draw.h"

namespace platform {

// The comparisons are strict, so rectangles that only touch, such as x 0 to 10 and x 10 to 20, do
// not intersect.
bool Rect::intersects(const Rect& o) const {
  return !empty() && !o.empty() && x < o.right() && o.x < right() && y < o.bottom() &&
         o.y < bottom();
}

Rect Rect::intersection(const Rect& o) const {
  const double l = std::max(x, o.x), t = std::max(y, o.y);
  const double r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
  if (r <= l || b <= t) return {};
  return {l, t, r - l, b - t};
}

// An empty rectangle is skipped wherever it lies; otherwise a default one at 0, 0 would stretch
// the union to the origin.
Rect Rect::united(const Rect& o) const {
  if (o.empty()) return *this;
  if (empty()) return o;
  const double l = std::min(x, o.x), t = std::min(y, o.y);
  return {l, t, std::max(right(), o.right()) - l, std::max(bottom(), o.bottom()) - t};
}

const char* toString(TouchPhase phase) {
  switch (phase) {
    case TouchPhase::Began:
      return "began";
    case TouchPhase::Moved:
      return "moved";
    case TouchPhase::Ended:
      return "ended";
    case TouchPhase::Cancelled:
      return "cancelled";
  }
  return "";
}

// --- DisplayObject ---

DisplayObject::~DisplayObject() = default;

void DisplayObject::setPosition(double x, double y) {
  if (x == x_ && y == y_) return;
  edit([&] { x_ = x, y_ = y; });
}

void DisplayObject::setAnchor(double ax, double ay) {
  if (ax == anchorX_ && ay == anchorY_) return;
  edit([&] { anchorX_ = ax, anchorY_ = ay; });
}

void DisplayObject::setSize(double width, double height) {
  if (width == width_ && height == height_) return;
  edit([&] { width_ = width, height_ = height; });
}

void DisplayObject::setVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  changed(localBounds());
}

void DisplayObject::setAlpha(double alpha) {
  // Clamped before the comparison, so asking for 1.5 on an object already at 1 is no change.
  alpha = std::clamp(alpha, 0.0, 1.0);
  if (alpha == alpha_) return;
  alpha_ = alpha;
  changed(localBounds());
}

void DisplayObject::removeSelf() {
  // The group may hold the last reference, so this object can be gone when the call returns: touch
  // no member after it.
  if (parent_) parent_->remove(*this);
}

void DisplayObject::toFront() {
  Group* p = parent_;
  if (!p || p->children_.back().get() == this) return;
  // remove() clears parent_ and drops the group's reference, so both the group and the object are
  // held in locals across the move.
  auto self = shared_from_this();
  p->remove(*this);
  p->insertAt(p->children_.size(), self);
}

void DisplayObject::toBack() {
  Group* p = parent_;
  if (!p || p->children_.front().get() == this) return;
  auto self = shared_from_this();
  p->remove(*this);
  p->insertAt(0, self);
}

ListenerId DisplayObject::addTouchListener(TouchListener listener) {
  listeners_.emplace_back(nextListener_, std::move(listener));
  // A group with the flag has it on all its ancestors too, so the walk stops at the first one
  // already set. Removing listeners does not clear it: it means there may be a listener below, not
  // that there is one.
  for (Group* p = parent_; p && !p->listenersBelow_; p = p->parent_) p->listenersBelow_ = true;
  return nextListener_++;
}

void DisplayObject::removeTouchListener(ListenerId id) {
  std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

bool DisplayObject::deliverTouch(const TouchEvent& event) {
  // Because of the copy, a listener removed by an earlier one still gets this event. The first to
  // return true ends the delivery.
  auto listeners = listeners_;  // a listener may add or remove listeners
  TouchEvent e = event;
  e.target = this;
  for (auto& [id, fn] : listeners)
    if (fn && fn(e)) return true;
  return false;
}

// In the coordinates of the parent, not of the object itself.
Rect DisplayObject::localBounds() const {
  const Point a = anchorOffset();
  return {x_ + a.x, y_ + a.y, width(), height()};
}

Rect DisplayObject::contentBounds() const {
  Rect r = localBounds();
  for (const Group* p = parent_; p; p = p->parent_) {
    // A group's clip is in the coordinates of its children, so it applies before the group's
    // position is added. An object at 10, 10 in a group at 100, 50 ends up at 110, 60.
    if (p->clip_) r = r.intersection(*p->clip_);
    r = r.translated(p->x_, p->y_);
  }
  return r;
}

// Needs each object up to the root to be visible and the root to belong to a stage. Alpha plays no
// part: a fully transparent object still counts.
bool DisplayObject::effectivelyVisible() const {
  const DisplayObject* o = this;
  for (; o->parent_; o = o->parent_)
    if (!o->visible_) return false;
  const auto* root = dynamic_cast<const Group*>(o);
  return o->visible_ && root && root->stage_ != nullptr;
}

Stage* DisplayObject::stage() const {
  const DisplayObject* o = this;
  while (o->parent_) o = o->parent_;
  const auto* root = dynamic_cast<const Group*>(o);
  return root ? root->stage_ : nullptr;
}

// --- Group ---

Group::Group() = default;

Group::~Group() {
  // Children can outlive the group when others share them, and parent_ is a plain pointer.
  for (auto& c : children_) c->parent_ = nullptr;
}

std::shared_ptr<Group> Group::create() {
  return std::shared_ptr<Group>(new Group());
}

void Group::insertAt(std::size_t index, std::shared_ptr<DisplayObject> child) {
  if (!child || child.get() == this) return;
  // Taken out before the index is clamped, since the old parent may be this very group. With three
  // children, moving the first to index 3 leaves two, so the index becomes 2, which is on top.
  if (child->parent_) child->parent_->remove(*child);
  index = std::min(index, children_.size());
  const bool onTop = index == children_.size();
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), child);
  child->parent_ = this;
  const auto* sub = dynamic_cast<const Group*>(child.get());
  if (child->hasTouchListeners() || (sub && sub->listenersBelow_))
    for (Group* p = this; p && !p->listenersBelow_; p = p->parent_) p->listenersBelow_ = true;
  // A child added on top only adds pixels; one slid beneath others changes what they cover.
  childChanged(*child, child->localBounds(), onTop ? Change::Appear : Change::General);
}

void Group::remove(DisplayObject& child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [&](const auto& c) { return c.get() == &child; });
  if (it == children_.end()) return;
  auto keep = *it;  // alive until detached
  // Reported while the child is still in the list. That already drops bounds_, but it is dropped
  // again after the erase, so that a value worked out in between cannot still count the child.
  childChanged(child, child.localBounds(), Change::General);
  children_.erase(it);
  child.parent_ = nullptr;
  bounds_.reset();
}

void Group::removeAll() {
  if (children_.empty()) return;
  // Before the children go: afterwards localBounds() would be empty and their old area would not
  // be repainted.
  changed(localBounds());
  if (layer_) layer_->reset();
  for (auto& c : children_) c->parent_ = nullptr;
  children_.clear();
  bounds_.reset();
}

void Group::viewportMoved() {
  // A copy: a table drawing its rows changes only its own children, but a child may go.
  const auto children = children_;
  for (const auto& c : children) c->viewportMoved();
}

void Group::setClip(std::optional<Rect> clip) {
  edit([&] { clip_ = clip; });
  if (layer_) layer_->reset();
}

void Group::setCacheAsLayer(bool cache) {
  if (cache == cacheAsLayer()) return;
  layer_ = cache ? std::make_unique<Layer>() : nullptr;
  changed(localBounds());
}

// bounds_ keeps the union of the children, hidden ones included, in the group's own coordinates.
// Clip and position are applied on the way out, so moving the group does not spoil it.
Rect Group::localBounds() const {
  if (!bounds_) {
    Rect r;
    for (const auto& c : children_) r = r.united(c->localBounds());
    bounds_ = r;
  }
  Rect r = clip_ ? bounds_->intersection(*clip_) : *bounds_;
  return r.translated(x(), y());
}

void Group::unionBounds(const Rect& area) {
  // Unset bounds stay unset; the next localBounds() counts all children anyway.
  if (bounds_) bounds_ = bounds_->united(area);
}

static bool covers(const Rect& outer, const Rect& inner) {
  return inner.empty() || (inner.x >= outer.x && inner.y >= outer.y &&
                           inner.right() <= outer.right() && inner.bottom() <= outer.bottom());
}

// Takes an area in this group's coordinates, updates the bounds and the layer, then passes it up
// in the parent's. A General change may shrink the group, so its bounds are dropped; other kinds
// only add. belowLayer says a layer was crossed on the way up, in which case this layer repaints
// the region and does not draw the source by itself.
void Group::childChanged(const DisplayObject& source, const Rect& area, Change kind,
                         bool belowLayer) {
  if (kind == Change::General) {
    bounds_.reset();
  } else {
    unionBounds(area);
  }
  if (layer_ && layer_->valid) {
    if (!covers(layer_->rect, area)) {
      layer_->valid = false;  // grown beyond the layer: rebuild it bigger
    } else if (kind == Change::General || belowLayer) {
      layer_->region.push_back(area);
    } else {
      auto& ops = layer_->ops;
      auto op =
          std::find_if(ops.begin(), ops.end(), [&](const auto& o) { return o.object == &source; });
      if (ops.size() > 256) {
        layer_->valid = false;  // long unpainted (hidden): cheaper to rebuild once
      } else if (op != ops.end()) {
        // One entry per object: the area grows, while the first starting point stays, so later
        // additions to a line are covered too.
        op->area = op->area.united(area);
      } else {
        const auto* line = dynamic_cast<const Line*>(&source);
        std::size_t from = Layer::whole;
        // The index of the point before the new one: with 5 points it is 3, and the segment from 3
        // to 4 is drawn. An Append must come from a line with at least two points, as size() is
        // unsigned.
        if (kind == Change::Append && line) from = line->points().size() - 2;
        ops.push_back({&source, from, area});
      }
    }
  }
  // An area clipped away to nothing still goes up, so that the groups above drop their bounds on a
  // General change.
  Rect up = clip_ ? area.intersection(*clip_) : area;
  up = up.translated(x(), y());
  if (stage_) {
    if (visible()) stage_->addDirty(up);
  } else if (parent_) {
    parent_->childChanged(source, up, kind, belowLayer || layer_ != nullptr);
  }
}

void DisplayObject::changed(const Rect& area, Change kind) {
  if (parent_) parent_->childChanged(*this, area, kind);
}

void Group::drawChildren(DrawContext& ctx) const {
  // From back to front: the child at index 0 is drawn first and lies beneath the others.
  for (const auto& c : children_) {
    if (!c->visible() || c->alpha() <= 0) continue;
    const Rect b = c->localBounds();
    if (!ctx.needs(b) || (clip_ && !b.intersects(*clip_))) continue;
    c->draw(ctx);
  }
}

void Group::draw(DrawContext& ctx) const {
  // A capture at another scale leaves the layer alone and draws the children directly.
  if (layer_ && !(ctx.capture && layer_->scale != ctx.scale)) {
    LayerPainter::paint(*this, *layer_, ctx);
    return;
  }
  cairo_t* cr = ctx.cr;
  cairo_save(cr);
  cairo_translate(cr, x(), y());
  if (clip_) {
    cairo_rectangle(cr, clip_->x, clip_->y, clip_->width, clip_->height);
    cairo_clip(cr);
  }
  // The context is shared with the siblings drawn next, so it is put back afterwards. The alpha
  // goes to each child separately: in a group at 0.5, overlapping children show through one
  // another.
  const DrawContext outer = ctx;
  ctx.alpha *= alpha();
  ctx.ox += x();
  ctx.oy += y();
  drawChildren(ctx);
  ctx = outer;
  cairo_restore(cr);
}

}  // namespace platform
