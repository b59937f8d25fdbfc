/*
 * Supplies the paint colours and brushes, and the test for owning the extra paint.
 */
#include "play/palette.h"

#include <iterator>

using platform::Color;

namespace {

Color rgb255(int r, int g, int b) {
  // Dividing by 255.0 avoids integer division: 102 becomes 0.4, not 0.
  return Color::rgb(r / 255.0, g / 255.0, b / 255.0);
}

}  // namespace

std::vector<platform::Color> basicColors() {
  return {Color::rgb(1, 0, 0), Color::rgb(0, 0, 1), Color::rgb(0, 1, 0),
          Color::rgb(1, 1, 0), Color::rgb(1, 1, 1), Color::rgb(0, 0, 0)};
}

void installExtraColors(std::vector<platform::Color>& colors) {
  // Colour 16 is orange: the full green once given here made it a second yellow.
  const Color extra[] = {rgb255(102, 51, 0),    rgb255(255, 130, 171), rgb255(255, 20, 147),
                         rgb255(128, 0, 128),   rgb255(147, 112, 219), rgb255(0, 0, 128),
                         rgb255(170, 170, 170), rgb255(0, 191, 255),   rgb255(139, 165, 20),
                         rgb255(255, 165, 0),   rgb255(238, 64, 0),    rgb255(205, 201, 201)};
  // A short list is filled from the matching basic positions: four colours gain the fifth and
  // sixth, white and black.
  if (colors.size() < 6) {
    auto basic = basicColors();
    colors.insert(colors.end(), basic.begin() + static_cast<long>(colors.size()), basic.end());
  }
  // Cutting back to six first means a repeated call still ends with 18 colours.
  colors.resize(6);
  colors.insert(colors.end(), std::begin(extra), std::end(extra));
}

bool ownsExtraPaint(int extrapaint) {
  // Only exactly 1 counts as owned; 0, 2 or a negative value does not.
  return extrapaint == 1;
}

std::vector<Brush> standardBrushes() {
  return {{"small", 5}, {"medium", 10}, {"large", 15}, {"xl", 25}};
}
