// What the scrolling widgets share: a clipped window of a fixed size with a background rectangle
// beneath whatever the widget puts in it.
#pragma once

#include <optional>
#include <string>

#include "platform/display.h"

namespace platform {

// Places `widget`, clips it to its size and gives it its background; returns the background.
inline std::shared_ptr<RectShape> frameWindow(Group& widget, double x, double y, double width,
                                              double height, std::optional<Color> background,
                                              const std::string& name) {
  auto area = widget.insert(RectShape::create(0, 0, width, height));
  area->setFillColor(background);
  widget.setClip(Rect{0, 0, width, height});
  widget.setPosition(x, y);
  widget.setName(name);
  return area;
}

}  // namespace platform
