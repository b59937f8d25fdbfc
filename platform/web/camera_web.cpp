// The camera in a browser: a picture input, which a phone's browser offers as its camera or its
// photos. The chosen file is copied into the temporary files and handed to the game as the
// desktop's folder camera hands over its newest picture; a cancelled sheet gives none.
#include <string>

#include "platform/camera.h"
#include "platform/timers.h"
#include "src/backend.h"

extern "C" {
void quillora_camera_open(const char* folder, double maxBytes);
int quillora_camera_take(char* out, int size);
}

namespace platform {
namespace {

// Far above a phone's photo; a larger file is not read into memory at all.
constexpr double kMaxPhotoBytes = 32.0 * 1024 * 1024;
// How often an open sheet is looked at: what the player chose shows on the next frame or so.
constexpr TimeMs kLookEveryMs = 50;

class WebCamera final : public Camera {
 public:
  explicit WebCamera(Timers& timers) : timers_(timers) {}

  bool hasCamera() const override { return true; }

  void capture(PhotoListener done) override {
    // One sheet at a time: a second tap while one is open ends the first with none.
    if (open_) finish(std::nullopt);
    open_ = std::move(done);
    quillora_camera_open("/tmp/quillora-camera", kMaxPhotoBytes);
    look();
  }

 private:
  void look() {
    timers_.after(kLookEveryMs, [this] {
      if (!open_) return;
      char path[512];
      const int got = quillora_camera_take(path, sizeof path);
      if (got == 0) return look();
      finish(got == 1 ? std::optional<std::filesystem::path>(path) : std::nullopt);
    });
  }

  void finish(const std::optional<std::filesystem::path>& photo) {
    PhotoListener done = std::move(open_);
    open_ = nullptr;
    if (done) done(photo);
  }

  Timers& timers_;
  PhotoListener open_;
};

}  // namespace

std::unique_ptr<Camera> makeSystemCamera(const EngineOptions&, Timers& timers) {
  return std::make_unique<WebCamera>(timers);
}

}  // namespace platform
