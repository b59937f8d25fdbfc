// The stage: its three layers, the dirty area, hit testing and touch routing with focus.
#include <algorithm>

#include "platform/display.h"
#include "src/render_draw.h"

namespace platform {

namespace {
constexpr std::size_t kMaxDirtyRects = 8;
const Rect kContent{0, 0, kContentWidth, kContentHeight};

// Collects the listening objects under p, frontmost first. p is in the coordinates of the object's
// parent. Children are walked last to first and before their group, so a child gets a touch ahead
// of the group that holds it.
void hitTestInto(const DisplayObject& o, Point p, std::vector<DisplayObject*>& out) {
  if (!o.visible()) return;
  if (const auto* g = dynamic_cast<const Group*>(&o)) {
    // Children live in the group's own coordinates: for a group at (100, 50), the point (120, 60)
    // becomes (20, 10).
    Point local{p.x - g->x(), p.y - g->y()};
    // The clip is in local coordinates too. A point outside it rules out the group itself as well
    // as everything below.
    if (g->clip() && !g->clip()->contains(local)) return;
    if (g->mayHaveListenersBelow()) {
      const auto& kids = g->children();
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) hitTestInto(**it, local, out);
    }
  }
  if (o.hasTouchListeners() && o.localBounds().contains(p))
    out.push_back(const_cast<DisplayObject*>(&o));
}

void invalidateLayers(Group& g) {
  // Only groups that already cache are switched off and on, so the setting ends as it was.
  if (g.cacheAsLayer()) g.setCacheAsLayer(false), g.setCacheAsLayer(true);
  for (const auto& c : g.children())
    if (auto* sub = dynamic_cast<Group*>(c.get())) invalidateLayers(*sub);
}
}  // namespace

Stage::Stage()
    : root_(Group::create()),
      scenes_(Group::create()),
      overlay_(Group::create()),
      top_(Group::create()) {
  root_->stage_ = this;
  root_->setName("stage");
  scenes_->setName("scenes");
  overlay_->setName("overlay");
  top_->setName("top");
  // Insertion order is back to front, so hit testing reaches top_ first and scenes_ last.
  root_->insert(scenes_);
  root_->insert(overlay_);
  root_->insert(top_);
}

Stage::~Stage() {
  // The root is shared and may outlive the stage, so its pointer back must not dangle.
  root_->stage_ = nullptr;
}

void Stage::addDirty(const Rect& area) {
  const Rect r = area.intersection(kContent);
  // Once a full redraw is pending, single areas add nothing until clearDirty().
  if (r.empty() || fullRedraw_) return;
  for (Rect& d : dirty_) {
    // Two 10 by 10 areas side by side unite to 200, within 100 + 100 + 64, and merge. With 80
    // units between them the union is 1000, so they stay apart.
    const Rect u = d.united(r);
    // Merging costs what the union adds; keep rects apart only when that would be large.
    if (u.width * u.height <= d.width * d.height + r.width * r.height + 64) {
      d = u;
      return;
    }
  }
  dirty_.push_back(r);
  // A ninth area folds them all into one rectangle, which keeps the list short.
  if (dirty_.size() > kMaxDirtyRects) {
    Rect all;
    for (const Rect& d : dirty_) all = all.united(d);
    dirty_ = {all};
  }
}

void Stage::invalidateAll() {
  invalidateLayers(*root_);
  dirty_.clear();
  fullRedraw_ = true;
}

void Stage::clearDirty() {
  dirty_.clear();
  fullRedraw_ = false;
}

std::vector<DisplayObject*> Stage::hitTest(Point p) const {
  std::vector<DisplayObject*> out;
  hitTestInto(*root_, p, out);
  return out;
}

ListenerId Stage::addRuntimeTouchListener(TouchListener listener) {
  runtime_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void Stage::removeRuntimeTouchListener(ListenerId id) {
  std::erase_if(runtime_, [id](const auto& l) { return l.first == id; });
}

void Stage::setFocus(std::int64_t touchId, DisplayObject* object) {
  std::erase_if(focus_, [&](const auto& f) { return f.first == touchId; });
  // Held weakly, so focus doesn't keep a removed object alive.
  if (object) focus_.emplace_back(touchId, object->weak_from_this());
}

// Routes one touch: first to the object holding focus for this id, otherwise to the hits from
// front to back, and last to the runtime listeners. The result tells whether anyone handled it.
bool Stage::dispatchTouch(TouchEvent event) {
  // Where the touch began travels with every later phase.
  auto start = std::find_if(starts_.begin(), starts_.end(),
                            [&](const auto& s) { return s.first == event.id; });
  if (event.phase == TouchPhase::Began) {
    if (start != starts_.end()) starts_.erase(start);
    starts_.emplace_back(event.id, Point{event.x, event.y});
    event.xStart = event.x, event.yStart = event.y;
    setFocus(event.id, nullptr);
  } else if (start != starts_.end()) {
    event.xStart = start->second.x, event.yStart = start->second.y;
  } else {
    event.xStart = event.x, event.yStart = event.y;
  }
  const bool last = event.phase == TouchPhase::Ended || event.phase == TouchPhase::Cancelled;
  auto finish = [&](bool handled) {
    // Runs on each way out, so a touch id can be used again without its old start or focus.
    if (last) {
      setFocus(event.id, nullptr);
      std::erase_if(starts_, [&](const auto& s) { return s.first == event.id; });
    }
    return handled;
  };
  auto runtime = [&] {
    // Copied because a listener may add or remove listeners while the loop runs.
    auto listeners = runtime_;
    bool handled = false;
    for (auto& [id, fn] : listeners) {
      TouchEvent e = event;
      e.target = nullptr;
      if (fn && fn(e)) handled = true;
    }
    return handled;
  };

  std::shared_ptr<DisplayObject> focused;
  auto f = std::find_if(focus_.begin(), focus_.end(),
                        [&](const auto& x) { return x.first == event.id; });
  if (f != focus_.end()) focused = f->second.lock();
  // A focused object that has died or left the stage is passed over, and the touch is hit tested
  // afresh.
  if (focused && focused->stage() == this) {
    if (event.phase == TouchPhase::Moved) {
      // A scrolling container above the focused object may take the drag over.
      for (Group* p = focused->parent(); p; p = p->parent()) {
        // The nearest willing ancestor wins. The old object gets a Cancelled, then the ancestor
        // takes focus and receives this same Moved event below.
        if (!p->interceptsDrag(event)) continue;
        TouchEvent cancel = event;
        cancel.phase = TouchPhase::Cancelled;
        focused->deliverTouch(cancel);
        focused = p->shared_from_this();
        setFocus(event.id, p);
        break;
      }
    }
    if (focused->deliverTouch(event)) return finish(true);
    // A refusal by the focused object goes straight to the runtime listeners; objects beneath it
    // aren't tried.
    return finish(runtime());
  }

  std::vector<std::shared_ptr<DisplayObject>> hits;
  // Strong references keep the hits alive while listeners remove objects.
  for (DisplayObject* o : hitTest({event.x, event.y})) hits.push_back(o->shared_from_this());
  for (auto& o : hits) {
    if (o->stage() != this || !o->effectivelyVisible()) continue;  // removed by a listener
    if (o->deliverTouch(event)) {
      // Only a handled Began takes focus; a later phase handled here doesn't.
      if (event.phase == TouchPhase::Began) setFocus(event.id, o.get());
      return finish(true);
    }
  }
  return finish(runtime());
}

}  // namespace platform
