// The camera. On the desktop a folder stands in for it: "taking a photo" gives the newest
// picture put there (the --camera-dir option).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

namespace platform {

class Camera {
 public:
  virtual ~Camera() = default;
  virtual bool hasCamera() const = 0;
  // The path of the photo taken, or none when no photo came (no camera, or nothing to take).
  virtual std::optional<std::filesystem::path> capture() = 0;
};

// The folder camera: present when `folder` is an existing folder; a capture gives its newest
// .jpg, .jpeg or .png file (by modification time, then by name). An empty path: no camera.
std::unique_ptr<Camera> makeFolderCamera(std::filesystem::path folder);

}  // namespace platform
