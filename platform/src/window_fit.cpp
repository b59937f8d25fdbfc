#include "platform/window_fit.h"

#include <algorithm>
#include <cmath>

#include "platform/display.h"

namespace platform {

WindowPlacement placeWindow(const ScreenArea& usable, int place, int places,
                            std::optional<int> scale) {
  const int count = std::max(1, places);
  const int slot = std::clamp(place, 1, count);
  // The inside of each window may take this much, frames and gaps set aside.
  const double roomW =
      (usable.width - (count - 1) * kWindowGap) / static_cast<double>(count) - 2 * kFrameSide;
  const double roomH = usable.height - kFrameTop - kFrameBottom;
  const double fit = std::min(roomW / kContentWidth, roomH / kContentHeight);

  WindowPlacement p;
  if (scale) {
    p.scale = *scale;
  } else if (fit >= 2) {
    p.scale = 2;  // the art is drawn for 2
  } else if (fit >= 1) {
    p.scale = 1;  // whole scales keep every pixel sharp
  } else {
    p.scale = std::max(0.25, std::floor(fit * 20) / 20);  // a tiny screen: all of it, shrunk
  }
  p.width = static_cast<int>(std::lround(kContentWidth * p.scale));
  p.height = static_cast<int>(std::lround(kContentHeight * p.scale));

  // The windows as one row, frames included, centred; never above or left of the usable area,
  // so that a title bar stays where it can be grabbed.
  const int framedW = p.width + 2 * kFrameSide, framedH = p.height + kFrameTop + kFrameBottom;
  const int rowW = count * framedW + (count - 1) * kWindowGap;
  const int left = usable.x + std::max(0, (usable.width - rowW) / 2);
  p.x = left + (slot - 1) * (framedW + kWindowGap) + kFrameSide;
  p.y = usable.y + std::max(0, (usable.height - framedH) / 2) + kFrameTop;
  return p;
}

}  // namespace platform
