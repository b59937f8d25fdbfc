// Window pixels to content points: the 320 x 480 content is drawn at the largest integer scale
// that fits the window (a fraction below 1 when the window is smaller than the content), centred,
// with black bands around it.
#pragma once

namespace platform {

constexpr int contentWidth = 320;
constexpr int contentHeight = 480;

struct Letterbox {
  double scale = 1;  // window pixels per content point
  int x = 0;         // where the content's top-left corner lies in the window, in pixels
  int y = 0;
  int width = contentWidth;  // size of the content in the window, in pixels
  int height = contentHeight;
};

Letterbox fitContent(int windowWidth, int windowHeight);

struct ContentPoint {
  double x = 0;
  double y = 0;
};

// A window pixel as a content point (outside 0..320 x 0..480 in the bands).
ContentPoint toContent(const Letterbox& box, double windowX, double windowY);

}  // namespace platform
