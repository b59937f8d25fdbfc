// The audio service the engine starts with when a program gives none.
#pragma once

#include <memory>

#if __has_include("platform/audio.h")
#include "platform/audio.h"
#else
namespace platform {
class Audio {
 public:
  virtual ~Audio() = default;
};
}  // namespace platform
#endif

namespace platform {
std::unique_ptr<Audio> makeAudio(bool headless);
}
