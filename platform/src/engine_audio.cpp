/*
 * Builds a plain Audio object, the same with or without headless.
 */
#include "src/engine_audio.h"

namespace platform {

std::unique_ptr<Audio> makeAudio(bool headless) {
  (void)headless;
  return std::make_unique<Audio>();
}

}  // namespace platform
