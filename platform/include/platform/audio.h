// Short sounds, loaded once and played on demand.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

using SoundHandle = int;  // 0: nothing loaded; playing it does nothing

// The base class is the silent audio: it loads nothing and plays nothing.
class Audio {
 public:
  virtual ~Audio() = default;
  // Loads the sound at `path` under `name`; loading a name again gives the same handle without
  // reading the file again. A file that cannot be loaded gives 0.
  virtual SoundHandle load(const std::string& name, const std::filesystem::path& path) {
    (void)name;
    (void)path;
    return 0;
  }
  // Starts the sound and returns at once; sounds may overlap.
  virtual void play(SoundHandle sound) { (void)sound; }
};

// SDL_mixer (mp3, wav, ogg). A machine without a sound device gets a silent Audio instead of an
// error: sound is never a reason for the app to stop.
std::unique_ptr<Audio> makeSdlAudio();

// For tests: remembers what was played, in order, by name. Loads never touch the disk.
class RecordingAudio final : public Audio {
 public:
  SoundHandle load(const std::string& name, const std::filesystem::path& path) override;
  void play(SoundHandle sound) override;
  const std::vector<std::string>& played() const { return played_; }
  void clearPlayed() { played_.clear(); }

 private:
  std::map<std::string, SoundHandle> handles_;
  std::vector<std::string> names_;  // index handle - 1
  std::vector<std::string> played_;
};

}  // namespace platform
