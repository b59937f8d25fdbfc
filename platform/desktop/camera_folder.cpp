/*
 * Acts as a camera by offering the most recently written picture in a folder. The choice is made
 * while capture() runs, and the result goes to the listener through a zero-delay timer, empty when
 * there is no folder or no picture.
 */
#include <algorithm>
#include <system_error>

#include "platform/camera.h"
#include "platform/timers.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

bool isPicture(const fs::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".jpg" || ext == ".jpeg" || ext == ".png";
}

class FolderCamera final : public Camera {
 public:
  FolderCamera(fs::path folder, Timers& timers) : folder_(std::move(folder)), timers_(timers) {}

  bool hasCamera() const override {
    std::error_code ec;
    // The error_code overload makes a missing or unreadable folder count as no camera instead of
    // throwing.
    return !folder_.empty() && fs::is_directory(folder_, ec);
  }

  // The photo is chosen now and handed over on the next turn, as a camera sheet would.
  void capture(PhotoListener done) override {
    timers_.after(0, [photo = newest(), done = std::move(done)] {
      if (done) done(photo);
    });
  }

 private:
  std::optional<fs::path> newest() const {
    if (!hasCamera()) return std::nullopt;
    std::optional<fs::path> found;
    fs::file_time_type foundTime{};
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder_, ec)) {
      if (!entry.is_regular_file(ec) || !isPicture(entry.path())) continue;
      auto time = entry.last_write_time(ec);
      if (ec) continue;
      // Equal times are settled by the greater path, so the order of the directory listing does
      // not matter: of a.jpg and b.jpg written at the same moment, b.jpg wins.
      if (!found || time > foundTime || (time == foundTime && entry.path() > *found)) {
        found = entry.path();
        foundTime = time;
      }
    }
    return found;
  }

  fs::path folder_;
  Timers& timers_;
};

}  // namespace

std::unique_ptr<Camera> makeFolderCamera(fs::path folder, Timers& timers) {
  return std::make_unique<FolderCamera>(std::move(folder), timers);
}

}  // namespace platform
