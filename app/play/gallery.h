// The gallery's rules: which drawings a player may see and share, and where each thumbnail goes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "api/records.h"

namespace play {

// The player's own drawings, guessed or not, and the drawings of the player that the player has
// guessed; in reply order. A drawing of the player still to be guessed would give the answer away.
std::vector<api::ContentItem> shownItems(const std::vector<api::ContentItem>& items,
                                         const std::string& playerId);

// The centre of the thumbnail in cell `index` (from 0, reading order) of the three-column grid, in
// the coordinates of the scrolling area.
struct Cell {
  double x = 0, y = 0;
};
Cell galleryCell(std::size_t index);
// The height of the scrolling area's content for `cells` thumbnails, room to spare included.
double galleryContentHeight(std::size_t cells);

inline constexpr double kGalleryThumbSize = 70;

}  // namespace play
