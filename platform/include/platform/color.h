// Colours with channels on a 0-1 scale, as the game's palette gives them.
#pragma once

namespace platform {

struct Color {
  double r = 0, g = 0, b = 0, a = 1;

  static constexpr Color rgb(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  // Channel-wise product: how a tint changes a colour.
  constexpr Color times(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  friend constexpr bool operator==(const Color&, const Color&) = default;
};

}  // namespace platform
