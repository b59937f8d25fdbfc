/*
 * Filters the drawings to show and computes the grid geometry for them.
 */
#include "play/gallery.h"

namespace play {

namespace {
constexpr double kColumns[] = {70, 160, 250};
constexpr double kFirstRow = 110, kRowStep = 90, kRoomBelow = 200;
}  // namespace

std::vector<api::ContentItem> shownItems(const std::vector<api::ContentItem>& items,
                                         const std::string& playerId) {
  std::vector<api::ContentItem> shown;
  for (const auto& item : items)
    if (item.byplayer_id == playerId || item.guessed == 1) shown.push_back(item);
  return shown;
}

Cell galleryCell(std::size_t index) {
  // Index 4 is column 1 of row 1: x 160, y 110 + 90 = 200.
  return {kColumns[index % 3], kFirstRow + kRowStep * static_cast<double>(index / 3)};
}

double galleryContentHeight(std::size_t cells) {
  // Without this, `cells - 1` would wrap around. Four cells give 200 + 35 + 200 = 435.
  if (cells == 0) return kRoomBelow;
  return galleryCell(cells - 1).y + kGalleryThumbSize / 2 + kRoomBelow;
}

}  // namespace play
