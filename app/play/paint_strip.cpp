/*
 * Computes the row's offset, zero or negative: each move snaps it to a whole swatch first, then
 * bounds it by the row's ends.
 */
#include "play/paint_strip.h"

#include <algorithm>
#include <cmath>

namespace play {

namespace {
double wholeSwatches(double offset) {
  return std::round(offset / kSwatchPitch) * kSwatchPitch;
}
}  // namespace

double stripWidth(std::size_t swatches, bool moreColors) {
  return static_cast<double>(swatches) * kSwatchPitch + (moreColors ? kMoreColorsRoom : 0);
}

// For a row 400 wide, 0 goes to -200 and then stays, since max(-400, -200) is -200.
double afterRightArrow(double offset, double width) {
  // A row no wider than the window stays at its start.
  return std::min(0.0, std::max(wholeSwatches(offset) - kStripWindow, kStripWindow - width));
}

double afterLeftArrow(double offset) {
  return std::min(wholeSwatches(offset) + kStripWindow, 0.0);
}

double keptOffset(double offset, double width) {
  // std::clamp needs its lower bound at or below the upper; min() ensures that for a row narrower
  // than the window.
  return std::clamp(wholeSwatches(offset), std::min(kStripWindow - width, 0.0), 0.0);
}

}  // namespace play
