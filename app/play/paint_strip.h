// The canvas's colour strip: a window 200 points wide onto a row of paint swatches, 40 points
// each, with "More Colors" after them while the extra paint is not owned. Each arrow moves the
// row by the window's width, never past either end of the row. The row rests on whole swatches:
// it is a whole number of swatches wide, so neither end of the window cuts one.
#pragma once

#include <cstddef>

namespace play {

inline constexpr double kStripWindow = 200;
inline constexpr double kSwatchPitch = 40;
inline constexpr double kMoreColorsRoom = 120;  // the 100-point button and a gap: three swatches

// The row's width.
double stripWidth(std::size_t swatches, bool moreColors);
// The row's offset after an arrow, from `offset` (0 at the start, negative further on; taken to
// the nearest whole swatch): the
// right arrow shows what lies after the window, until the row's end meets the window's right
// edge; the left arrow what lies before it, until the row's start meets its left edge.
double afterRightArrow(double offset, double width);
double afterLeftArrow(double offset);
// `offset` kept for a row now `width` wide: as it was (on a whole swatch), unless the row's end
// would leave the window's right edge.
double keptOffset(double offset, double width);

}  // namespace play
