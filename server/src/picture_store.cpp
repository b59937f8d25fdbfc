#include "picture_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <semaphore>
#include <stdexcept>
#include <thread>
#include <unordered_set>

#include "quillora/wire.h"
#include "util.h"

namespace quillora::server {

namespace fs = std::filesystem;

namespace {
constexpr int kThumbBox = 200;
constexpr int kSocialWidth = 640;
constexpr auto kPrivateFolder = fs::perms::owner_all;

std::unique_ptr<std::counting_semaphore<>> decodes = std::make_unique<std::counting_semaphore<>>(
    std::max(2, static_cast<int>(std::thread::hardware_concurrency() / 2)));

void makeFolder(const fs::path& dir) {
  fs::create_directories(dir);
  fs::permissions(dir, kPrivateFolder);
}

void writeWhole(const fs::path& path, const std::string& bytes) {
  makeFolder(path.parent_path());
  fs::path temp = path;
  temp += ".part";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write picture");
  size_t done = 0;
  while (done < bytes.size()) {
    auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ::close(fd);
      fs::remove(temp);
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

// The smallest scaling in eighths that makes `width` at least the social width; TurboJPEG
// scales by at most two.
int socialEighths(int width) {
  for (int eighths = 9; eighths < 16; ++eighths) {
    if ((width * eighths + 7) / 8 >= kSocialWidth) return eighths;
  }
  return 16;
}

struct DecodeTurn {
  DecodeTurn() { decodes->acquire(); }
  ~DecodeTurn() { decodes->release(); }
};

struct Written {
  std::string full, thumb, social;  // social empty: the same file as full
};

Written makeVersions(const std::string& jpeg, bool drawing) {
  const auto size = jpegSize(jpeg);
  if (!size) throw PictureRefused("not a JPEG picture");
  if (auto problem = sizeProblem(size->width, size->height); !problem.empty()) {
    throw PictureRefused(problem);
  }
  DecodeTurn turn;
  auto image = decodeJpeg(jpeg);
  if (!image) throw PictureRefused("not a JPEG picture");
  Written out;
  // Re-encoding from pixels drops whatever metadata the camera put in the file.
  out.full = encodeOrThrow(*image);
  out.thumb = encodeOrThrow(fitWithin(*image, kThumbBox));
  if (drawing && image->width < kSocialWidth) {
    image.reset();
    // Enlarged while decoding (in the DCT domain), from the metadata-free copy.
    auto social = decodeJpeg(out.full, socialEighths(size->width));
    if (!social) throw PictureRefused("picture too large for its social copy");
    out.social = encodeOrThrow(*social);
  }
  return out;
}
}  // namespace

void setPictureDecodes(int atOnce) {
  decodes = std::make_unique<std::counting_semaphore<>>(std::max(1, atOnce));
}

StoredPicture storePicture(const fs::path& dataDir, const std::string& jpeg, bool drawing) {
  const Written versions = makeVersions(jpeg, drawing);
  const std::string kind = drawing ? "c" : "p";
  const std::string name = drawing ? "drawing.jpg" : "photo.jpg";
  const std::string folder = "uploads/" + kind + "/" + randomHex(16);
  const fs::path dir = dataDir / folder;
  try {
    makeFolder(dir);
    writeWhole(dir / "thumbs" / name, versions.thumb);
    if (drawing && !versions.social.empty()) writeWhole(dir / "social" / name, versions.social);
    writeWhole(dir / name, versions.full);
    if (drawing && versions.social.empty()) {
      // Already 640 wide or more: the social copy would be the same bytes, so it is the same file.
      makeFolder(dir / "social");
      fs::create_hard_link(dir / name, dir / "social" / name);
    }
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    throw;
  }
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
  std::error_code ignored;
  fs::remove_all((dataDir / link).parent_path(), ignored);
}

void ensurePlaceholder(const fs::path& dataDir) {
  const fs::path file = dataDir / wire::kPlaceholderLink;
  if (fs::exists(file)) return;
  Image portrait = placeholderPortrait(320);
  writeWhole(dataDir / "uploads/test/thumbs/nophoto.jpg",
             encodeOrThrow(fitWithin(portrait, kThumbBox)));
  writeWhole(file, encodeOrThrow(portrait));
}

void tidyDataDir(const fs::path& dataDir, Connection& db) {
  std::unordered_set<std::string> kept;
  {
    auto rows = db.query("SELECT link FROM usercontents WHERE removed = 0");
    while (rows.step()) kept.insert(fs::path(rows.text(0)).parent_path().string());
  }
  std::error_code ec;
  fs::permissions(dataDir, kPrivateFolder, ec);
  for (const auto& kind : {"c", "p"}) {
    const fs::path root = dataDir / "uploads" / kind;
    if (!fs::is_directory(root, ec)) continue;
    for (const auto& entry : fs::directory_iterator(root, ec)) {
      const std::string folder =
          std::string("uploads/") + kind + "/" + entry.path().filename().string();
      if (!kept.contains(folder)) fs::remove_all(entry.path(), ec);
    }
  }
  for (auto it = fs::recursive_directory_iterator(dataDir, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const auto& path = it->path();
    if (it->is_directory(ec)) {
      fs::permissions(path, kPrivateFolder, ec);
    } else if (path.extension() == ".part") {
      fs::remove(path, ec);
    } else {
      fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, ec);
    }
  }
}

}  // namespace quillora::server
