// The mouse wheel: it scrolls what the pointer is over, innermost scrolling widget first.
#include "platform/display.h"

namespace platform {

bool Stage::dispatchWheel(Point p, Point delta) {
  const auto hits = hitTest(p);
  if (hits.empty() || (delta.x == 0 && delta.y == 0)) return false;
  // Only the frontmost object and the groups around it: an alert or a sheet in front covers
  // the lists beneath it.
  std::vector<std::shared_ptr<DisplayObject>> chain;
  for (DisplayObject* o = hits.front(); o; o = o->parent()) chain.push_back(o->shared_from_this());
  for (auto& o : chain) {
    if (o->stage() == this && o->effectivelyVisible() && o->scrollBy(delta)) return true;
  }
  return false;
}

}  // namespace platform
