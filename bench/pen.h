// A hand-like path for the drawing benchmarks: small steps along a looping curve around a centre,
// so strokes cross and overlap as a player's do.
#pragma once

#include <cmath>

#include "platform/display.h"

struct Pen {
  double centreX = 160, radiusX = 120;  // the curve's middle and half-width, in points
  double t = 0;
  platform::Point next() {
    t += 0.03;
    return {centreX + radiusX * std::cos(t), 265 + 120 * std::sin(1.3 * t)};
  }
};
