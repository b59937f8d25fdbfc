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
  clockOrigin_.reset();  // the next touch comes after the last time put back
  // Painted afresh when next drawn; without them, adding the points paints nothing on the way.
  pixels_.clear();
  for (const Stroke& stroke : strokes) {
    if (stroke.points.empty()) continue;
    const Point first = stroke.points.front();
    const bool timed = stroke.times.size() == stroke.points.size();
    strokes_.push_back({stroke.color, stroke.width, {first}, {}});
    if (timed) strokes_.back().times.push_back(stroke.times.front());
    extents_.push_back({{first.x, first.y, 0, 0}, {}});
    strokesBox_ = strokesBox_.united(strokeBox(strokes_.size() - 1));
    for (std::size_t i = 1; i < stroke.points.size(); ++i)
      if (stroke.points[i] != strokes_.back().points.back())
        add(stroke.points[i], timed ? stroke.times[i] : 0);
  }
  repainted(before.united(strokesBox_));
}

}  // namespace platform
