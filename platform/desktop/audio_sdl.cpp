// Sounds through SDL_mixer. Without a sound device every call quietly does nothing, and the
// console says so in one line.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace platform {

namespace {

// ALSA without a sound card fails only after printing a screenful of its own errors. Without a
// card, and without a configuration that could send its sound elsewhere, it is not tried.
bool alsaMayWork() {
  std::ifstream cards("/proc/asound/cards");
  std::stringstream text;
  text << cards.rdbuf();
  const bool card =
      cards && !text.str().empty() && text.str().find("no soundcards") == std::string::npos;
  std::error_code ec;
  const char* home = std::getenv("HOME");
  const bool config =
      std::filesystem::exists("/etc/asound.conf", ec) ||
      (home && std::filesystem::exists(std::filesystem::path(home) / ".asoundrc", ec));
  return card || config;
}

// The sound drivers worth trying, in SDL's order; "" when none is. SDL_AUDIODRIVER, when set,
// is the person's choice and stays as it is.
std::string soundDrivers() {
  std::string list;
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
    const std::string name = SDL_GetAudioDriver(i);
    if (name == "disk" || name == "dummy") continue;  // not sound, only on request
    // sndio without its server plays through ALSA, and prints the same errors.
    std::error_code ec;
    const bool sndiod = std::filesystem::exists("/tmp/sndio", ec);
    if ((name == "alsa" || (name == "sndio" && !sndiod)) && !alsaMayWork()) continue;
    list += (list.empty() ? "" : ",") + name;
  }
  return list;
}

class SdlAudio final : public Audio {
 public:
  SdlAudio() {
    if (const char* chosen = std::getenv("SDL_AUDIODRIVER"); !chosen || !*chosen) {
      const std::string drivers = soundDrivers();
      if (drivers.empty()) {
        std::fprintf(stderr, "audio: no sound card; the game goes on silent\n");
        return;
      }
      SDL_SetHint(SDL_HINT_AUDIODRIVER, drivers.c_str());
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      std::fprintf(stderr, "audio: no sound device (%s); sounds are off\n", SDL_GetError());
      return;
    }
    subsystem_ = true;
    Mix_Init(MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
      std::fprintf(stderr, "audio: cannot open the sound device (%s); sounds are off\n",
                   Mix_GetError());
      return;
    }
    Mix_AllocateChannels(16);
    open_ = true;
  }

  ~SdlAudio() override {
    if (open_) {
      Mix_HaltChannel(-1);
      for (Mix_Chunk* chunk : chunks_) Mix_FreeChunk(chunk);
      Mix_CloseAudio();
    }
    if (subsystem_) {
      Mix_Quit();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
  }

  SoundHandle load(const std::string& name, const std::filesystem::path& path) override {
    if (auto it = handles_.find(name); it != handles_.end()) return it->second;
    if (!open_) return handles_[name] = 0;
    Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
    if (!chunk) {
      std::fprintf(stderr, "audio: cannot load the sound %s (%s)\n", name.c_str(), Mix_GetError());
      return handles_[name] = 0;
    }
    chunks_.push_back(chunk);
    return handles_[name] = static_cast<SoundHandle>(chunks_.size());
  }

  void play(SoundHandle sound) override {
    if (!open_ || sound <= 0 || static_cast<std::size_t>(sound) > chunks_.size()) return;
    Mix_PlayChannel(-1, chunks_[sound - 1], 0);
  }

 private:
  bool subsystem_ = false;
  bool open_ = false;
  std::map<std::string, SoundHandle> handles_;
  std::vector<Mix_Chunk*> chunks_;  // index handle - 1
};

}  // namespace

std::unique_ptr<Audio> makeSdlAudio() {
  return std::make_unique<SdlAudio>();
}

}  // namespace platform
