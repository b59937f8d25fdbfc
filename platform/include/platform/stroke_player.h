// A recorded drawing put on a canvas point by point, in the order it was drawn: what a replay of
// it shows at each moment. The strokes are moved and scaled from the rectangle they were drawn in
// to the one they are shown in, their widths with them, so that the last point leaves the
// picture the drawer saw, at any size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/canvas.h"

namespace platform {

class StrokePlayer {
 public:
  // `canvas` gets the strokes from none on; its picture is the caller's.
  StrokePlayer(std::shared_ptr<Canvas> canvas, std::vector<Stroke> strokes, Rect from, Rect to);

  std::size_t pointCount() const { return total_; }
  std::size_t shown() const { return shown_; }
  // Every point's time, in drawing order (0 for a point whose time is not known).
  std::vector<std::int64_t> times() const;

  // Draws the points up to the `points`-th of the whole drawing; points already shown stay.
  void showUpTo(std::size_t points);

  const std::shared_ptr<Canvas>& canvas() const { return canvas_; }

 private:
  Point place(Point p) const;

  std::shared_ptr<Canvas> canvas_;
  std::vector<Stroke> strokes_;
  Rect from_, to_;
  double scale_;
  std::size_t total_ = 0, shown_ = 0;
  std::size_t stroke_ = 0, point_ = 0;  // the next point to draw
};

}  // namespace platform
