// Window pixels to content points: the 320 x 480 content is drawn at the largest integer scale
// that fits the window (a fraction below 1 when the window is smaller than the content), centred,
// with black bands around it.
#pragma once

#include "platform/display.h"

namespace platform {

struct Letterbox {
  double scale = 1;  // window pixels per content point
  int x = 0;         // where the content's top-left corner lies in the window, in pixels
  int y = 0;
  int width = static_cast<int>(kContentWidth);  // size of the content in the window, in pixels
  int height = static_cast<int>(kContentHeight);
};

Letterbox fitContent(int windowWidth, int windowHeight);

// A window pixel as a content point (outside 0..320 x 0..480 in the bands).
Point toContent(const Letterbox& box, double windowX, double windowY);

}  // namespace platform
