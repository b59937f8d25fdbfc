#include "picture_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <regex>
#include <stdexcept>

#include "quillora/wire.h"
#include "util.h"

namespace quillora::server {

namespace fs = std::filesystem;

namespace {
constexpr int kThumbBox = 200;
constexpr int kSocialWidth = 640;

void writeWhole(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  fs::path temp = path;
  temp += ".part";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write picture");
  size_t done = 0;
  while (done < bytes.size()) {
    auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ::close(fd);
      throw std::runtime_error("cannot write picture");
    }
    done += static_cast<size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
  fs::rename(temp, path);
}

std::string encodeOrThrow(const Image& image) {
  auto bytes = encodeJpeg(image);
  if (bytes.empty()) throw std::runtime_error("cannot encode picture");
  return bytes;
}
}  // namespace

StoredPicture storePicture(const fs::path& dataDir, const Image& image, bool drawing) {
  const std::string kind = drawing ? "c" : "p";
  const std::string name = drawing ? "drawing.jpg" : "photo.jpg";
  const std::string folder = "uploads/" + kind + "/" + randomHex(16);
  const fs::path dir = dataDir / folder;
  writeWhole(dir / "thumbs" / name, encodeOrThrow(fitWithin(image, kThumbBox)));
  if (drawing) writeWhole(dir / "social" / name, encodeOrThrow(atLeastWide(image, kSocialWidth)));
  writeWhole(dir / name, encodeOrThrow(image));
  return {folder + "/" + name};
}

std::optional<fs::path> pictureFile(const fs::path& dataDir, const std::string& link) {
  static const std::regex kLink(
      R"(uploads/(c/[0-9a-f]{32}/(thumbs/|social/)?drawing\.jpg|p/[0-9a-f]{32}/(thumbs/)?photo\.jpg|test/(thumbs/)?nophoto\.jpg))");
  if (!std::regex_match(link, kLink)) return std::nullopt;
  return dataDir / link;
}

void deletePicture(const fs::path& dataDir, const std::string& link) {
  if (!pictureFile(dataDir, link) || link.rfind("uploads/test/", 0) == 0) return;
  fs::remove_all((dataDir / link).parent_path());
}

void ensurePlaceholder(const fs::path& dataDir) {
  const fs::path file = dataDir / wire::kPlaceholderLink;
  if (fs::exists(file)) return;
  Image portrait = placeholderPortrait(320);
  writeWhole(dataDir / "uploads/test/thumbs/nophoto.jpg",
             encodeOrThrow(fitWithin(portrait, kThumbBox)));
  writeWhole(file, encodeOrThrow(portrait));
}

}  // namespace quillora::server
