// Every test program runs without a display or a sound card: SDL uses its offscreen video driver
// and its dummy audio driver unless the caller chose others.
#include <cstdlib>

namespace {

const bool kDriversChosen = [] {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  return true;
}();

}  // namespace
