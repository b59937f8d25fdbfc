// The banner ad along the bottom of a screen, in the same steps on every banner screen.
#pragma once

#include <memory>

#include "platform/display.h"

namespace banner {

struct Steps {
  bool initialise = true;  // scene_game and scene_sharemenu rely on an earlier screen's
  bool request = true;     // scene_player asks for none
};

// Called last in a banner screen's create: adds the status line to `view`, initialises the ad
// service, and asks for a banner (in the simulator it shows a message instead). Returns the
// status line, which the ad outcome colours red or green.
std::shared_ptr<platform::Text> show(platform::Group& view, Steps steps = {});

// Called from the screen's hide, in both phases, so the next screen starts without a banner.
void hide();

// Called from a banner screen's show in phase "did". A move hides the screen it leaves only after
// the next screen was built, which takes down the banner that create asked for; and a screen
// entered again with its view kept runs no create. Asking once more here keeps the banner on
// every banner screen while it shows. Nothing in the simulator or without `request`.
void reshow(Steps steps = {});

inline constexpr const char* kSimulatorMessage =
    "Please build for device or Xcode simulator to test this sample.";
inline constexpr double kBannerX = 0;
inline constexpr double kBannerY = 430;  // 50 points above the bottom of the content area

}  // namespace banner
