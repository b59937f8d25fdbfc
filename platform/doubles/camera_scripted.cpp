// The camera of tests: each capture stays open until the test answers it.
#include "platform/camera.h"

namespace platform {

namespace fs = std::filesystem;

void ScriptedCamera::capture(PhotoListener done) {
  ++started_;
  open_.push_back(std::move(done));
}

bool ScriptedCamera::complete(const std::optional<fs::path>& photo) {
  if (open_.empty()) return false;
  PhotoListener done = std::move(open_.front());
  open_.erase(open_.begin());
  if (done) done(photo);
  return true;
}

}  // namespace platform
