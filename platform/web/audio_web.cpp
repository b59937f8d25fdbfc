// Sounds through Web Audio: each file decoded once by the browser, played as often as asked, on
// top of each other. Browsers start a page's sound only after the player touched it, so a sound
// asked for before that is not heard (library_quillora.js resumes the sound at the first touch).
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "platform/audio.h"
#include "src/backend.h"

extern "C" {
int quillora_audio_load(const char* bytes, int length);
void quillora_audio_play(int handle);
}

namespace platform {
namespace {

class WebAudio final : public Audio {
 public:
  SoundHandle load(const std::string& name, const std::filesystem::path& path) override {
    if (auto it = handles_.find(name); it != handles_.end()) return it->second;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return 0;
    if (bytes.empty()) return 0;
    const SoundHandle handle = quillora_audio_load(bytes.data(), static_cast<int>(bytes.size()));
    if (handle) handles_[name] = handle;
    return handle;
  }

  void play(SoundHandle sound) override {
    if (sound > 0) quillora_audio_play(sound);
  }

 private:
  std::map<std::string, SoundHandle> handles_;
};

}  // namespace

std::unique_ptr<Audio> makeSystemAudio() {
  return std::make_unique<WebAudio>();
}

}  // namespace platform
