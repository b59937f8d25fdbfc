// A recorded drawing played onto a canvas, a point at a time.
#include <algorithm>

#include "platform/stroke_player.h"

namespace platform {

// Plays recorded strokes onto a canvas point by point, up to a count the caller gives. The
// constructor drops empty strokes and clears the canvas, times() lists one time per point in
// playing order, and showUpTo() goes on from the stroke and point where it last stopped. A count
// below what is already shown therefore changes nothing.
StrokePlayer::StrokePlayer(std::shared_ptr<Canvas> canvas, std::vector<Stroke> strokes, Rect from,
                           Rect to)
    : canvas_(std::move(canvas)),
      strokes_(std::move(strokes)),
      from_(from),
      to_(to),
      scale_(from.width > 0 ? to.width / from.width : 1) {
  std::erase_if(strokes_, [](const Stroke& s) { return s.points.empty(); });
  for (const Stroke& s : strokes_) total_ += s.points.size();
  canvas_->setStrokes({});
}

std::vector<std::int64_t> StrokePlayer::times() const {
  std::vector<std::int64_t> out;
  out.reserve(total_);
  std::int64_t last = 0;
  for (const Stroke& s : strokes_) {
    const bool timed = s.times.size() == s.points.size();
    for (std::size_t i = 0; i < s.points.size(); ++i) {
      // Times never run backwards, even from one stroke to the next: 0, 40, 30 come out as 0, 40,
      // 40, and an untimed stroke repeats the last time.
      if (timed) last = std::max(last, s.times[i]);
      out.push_back(last);
    }
  }
  return out;
}

// Both axes use the scale of the widths, so the drawing keeps its proportions.
Point StrokePlayer::place(Point p) const {
  return {to_.x + (p.x - from_.x) * scale_, to_.y + (p.y - from_.y) * scale_};
}

void StrokePlayer::showUpTo(std::size_t points) {
  points = std::min(points, total_);
  Canvas& canvas = *canvas_;
  std::vector<Point> run;
  while (shown_ < points) {
    const Stroke& s = strokes_[stroke_];
    if (point_ == 0) {
      canvas.setColor(s.color);
      canvas.setLineWidth(s.width * scale_);
      canvas.beginStroke(place(s.points[0]), 0);
      ++point_;
      ++shown_;
    }
    // The rest of this stroke that is due, painted at once.
    const std::size_t n = std::min(s.points.size() - point_, points - shown_);
    run.clear();
    for (std::size_t i = point_; i < point_ + n; ++i) run.push_back(place(s.points[i]));
    canvas.extendStroke(run, 0);
    point_ += n;
    shown_ += n;
    if (point_ == s.points.size()) {
      canvas.endStroke();
      ++stroke_;
      point_ = 0;
    }
  }
}

}  // namespace platform
