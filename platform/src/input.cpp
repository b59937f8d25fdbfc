/*
 * Centres the fixed-size content in a window and maps window positions back through the same box.
 */
#include "platform/input.h"

#include <algorithm>
#include <cmath>

namespace platform {

Letterbox fitContent(int windowWidth, int windowHeight) {
  Letterbox box;
  if (windowWidth <= 0 || windowHeight <= 0) return box;
  // The tighter axis decides: room for 3.2 times the width but 2.5 times the height gives 2.5,
  // floored to 2.
  const double fit = std::min(static_cast<double>(windowWidth) / kContentWidth,
                              static_cast<double>(windowHeight) / kContentHeight);
  // Whole scales keep pixels crisp; only a window smaller than the content shrinks it.
  box.scale = fit >= 1 ? std::floor(fit) : fit;
  box.width = static_cast<int>(std::lround(kContentWidth * box.scale));
  box.height = static_cast<int>(std::lround(kContentHeight * box.scale));
  box.x = (windowWidth - box.width) / 2;
  box.y = (windowHeight - box.height) / 2;
  return box;
}

// Nothing is clamped: points left of or above the box come out negative.
Point toContent(const Letterbox& box, double windowX, double windowY) {
  return {(windowX - box.x) / box.scale, (windowY - box.y) / box.scale};
}

}  // namespace platform
