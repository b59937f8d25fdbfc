// The canvas's strokes put back as a whole: a drawing kept from an earlier visit.
#include "platform/canvas.h"
#include "src/widget_canvas_pixels.h"

namespace platform {

void Canvas::setStrokes(const std::vector<Stroke>& strokes) {
  const Rect before = strokesBox_;
  strokes_.clear();
  extents_.clear();
  strokesBox_ = {};
  inProgress_ = false;
  // Painted afresh when next drawn; without them, adding the points paints nothing on the way.
  pixels_.clear();
  for (const Stroke& stroke : strokes) {
    if (stroke.points.empty()) continue;
    const Point first = stroke.points.front();
    strokes_.push_back({stroke.color, stroke.width, {first}});
    extents_.push_back({{first.x, first.y, 0, 0}, {}});
    strokesBox_ = strokesBox_.united(strokeBox(strokes_.size() - 1));
    for (const Point& p : stroke.points)
      if (p != strokes_.back().points.back()) add(p);
  }
  repainted(before.united(strokesBox_));
}

}  // namespace platform
