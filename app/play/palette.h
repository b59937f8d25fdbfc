// The paint colours and brushes the canvas offers: six basic colours, twelve more once the
// player owns the extra paint, and four brush widths.
#pragma once

#include <string>
#include <vector>

#include "platform/color.h"

struct Brush {
  std::string name;  // picks the brush button's picture
  int width = 0;     // stroke width in content points
};

// The six basic paint colours.
std::vector<platform::Color> basicColors();
// Sets entries 7 to 18 to the twelve extra colours, whatever the list held before.
void installExtraColors(std::vector<platform::Color>& colors);
// Whether an inventory value means the extra paint is owned: the text "1" or the number 1.
bool ownsExtraPaint(int extrapaint);
// The four brushes, small to extra large.
std::vector<Brush> standardBrushes();
