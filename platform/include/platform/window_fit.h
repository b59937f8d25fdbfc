// Where the game's window goes and at what scale: the 320 x 480 content at 2 pixels per point
// where the screen has room for it, else at 1, else at the fraction that fits, and side by side
// with the other players' windows when there are several.
#pragma once

#include <optional>

namespace platform {

struct ScreenArea {
  int x = 0, y = 0, width = 0, height = 0;  // pixels
};

struct WindowPlacement {
  double scale = 2;  // window pixels per content point
  int x = 0, y = 0;  // where the window's inside goes, below and right of its frame
  int width = 0, height = 0;
};

// The room a window manager's frame takes, guessed before the window exists: a title bar above,
// thin borders around.
constexpr int kFrameTop = 32, kFrameSide = 4, kFrameBottom = 4;
// Between windows side by side.
constexpr int kWindowGap = 8;

// `usable`: the screen's area without panels and docks. `place` of `places` (1-based; 0 of 0: a
// window alone, centred). `scale`: the one asked for (--scale), kept even when it does not fit.
WindowPlacement placeWindow(const ScreenArea& usable, int place, int places,
                            std::optional<int> scale);

}  // namespace platform
