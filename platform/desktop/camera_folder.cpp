#include <algorithm>
#include <system_error>

#include "platform/camera.h"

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
  explicit FolderCamera(fs::path folder) : folder_(std::move(folder)) {}

  bool hasCamera() const override {
    std::error_code ec;
    return !folder_.empty() && fs::is_directory(folder_, ec);
  }

  std::optional<fs::path> capture() override {
    if (!hasCamera()) return std::nullopt;
    std::optional<fs::path> newest;
    fs::file_time_type newestTime{};
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder_, ec)) {
      if (!entry.is_regular_file(ec) || !isPicture(entry.path())) continue;
      auto time = entry.last_write_time(ec);
      if (ec) continue;
      if (!newest || time > newestTime || (time == newestTime && entry.path() > *newest)) {
        newest = entry.path();
        newestTime = time;
      }
    }
    return newest;
  }

 private:
  fs::path folder_;
};

}  // namespace

std::unique_ptr<Camera> makeFolderCamera(fs::path folder) {
  return std::make_unique<FolderCamera>(std::move(folder));
}

}  // namespace platform
