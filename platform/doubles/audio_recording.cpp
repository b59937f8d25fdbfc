/*
 * Hands out a handle per sound name and logs what is played: load() numbers new names from 1, and
 * play() turns a handle back into its name.
 */
#include "platform/audio.h"

namespace platform {

SoundHandle RecordingAudio::load(const std::string& name, const std::filesystem::path&) {
  // A repeated name keeps its first handle: loading a, b, a gives 1, 2, 1.
  auto [it, added] = handles_.try_emplace(name, static_cast<SoundHandle>(names_.size() + 1));
  if (added) names_.push_back(name);
  return it->second;
}

void RecordingAudio::play(SoundHandle sound) {
  if (sound > 0 && static_cast<std::size_t>(sound) <= names_.size())
    played_.push_back(names_[sound - 1]);
}

}  // namespace platform
