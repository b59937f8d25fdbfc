/*
 * Makes the versions kept of an upload, names and parses their links, and picks the store that
 * holds them. makeVersions goes from the header check through a limited number of simultaneous
 * decodes to the re-encoded picture, thumbnail and social copy. newPictureFolder and
 * parsePictureLink have to agree on the form of a link. The semaphore is shared by the process and
 * setPictureDecodes replaces it, so that call must come before a decode holds a turn.
 */
#include "picture_store.h"

#include <algorithm>
#include <memory>
#include <regex>
#include <semaphore>
#include <thread>

#include "util.h"

namespace quillora::server {

namespace fs = std::filesystem;

namespace {
constexpr int kThumbBox = 200;
constexpr int kSocialWidth = 640;

// Half the cores but at least two, which also covers hardware_concurrency giving 0 when unknown.
std::unique_ptr<std::counting_semaphore<>> decodes = std::make_unique<std::counting_semaphore<>>(
    std::max(2, static_cast<int>(std::thread::hardware_concurrency() / 2)));

std::string encodeOrThrow(const Image& image) {
  auto bytes = encodeJpeg(image);
  if (bytes.empty()) throw std::runtime_error("cannot encode picture");
  return bytes;
}

// The smallest scaling in eighths that makes `width` at least the social width; TurboJPEG
// scales by at most two.
int socialEighths(int width) {
  // Width 400: 12 eighths give 600 and 13 give 650, so 13. Width 300 gets 16 and ends at 600,
  // short of the social width.
  for (int eighths = 9; eighths < 16; ++eighths) {
    if ((width * eighths + 7) / 8 >= kSocialWidth) return eighths;
  }
  return 16;
}

struct DecodeTurn {
  DecodeTurn() { decodes->acquire(); }
  ~DecodeTurn() { decodes->release(); }
};
}  // namespace

void setPictureDecodes(int atOnce) {
  // A count of 0 would leave each decode waiting for ever.
  decodes = std::make_unique<std::counting_semaphore<>>(std::max(1, atOnce));
}

PictureVersions makeVersions(const std::string& jpeg, bool drawing) {
  const auto size = jpegSize(jpeg);
  if (!size) throw PictureRefused("not a JPEG picture");
  if (auto problem = sizeProblem(size->width, size->height); !problem.empty()) {
    throw PictureRefused(problem);
  }
  // Taken after the header checks, so refused sizes do not wait; given back on return or throw.
  DecodeTurn turn;
  auto image = decodeJpeg(jpeg);
  if (!image) throw PictureRefused("not a JPEG picture");
  PictureVersions out;
  // Re-encoding from pixels drops whatever metadata the camera put in the file.
  out.picture = encodeOrThrow(*image);
  out.thumb = encodeOrThrow(fitWithin(*image, kThumbBox));
  if (drawing && image->width < kSocialWidth) {
    // Frees the first pixels before the enlarged ones are allocated.
    image.reset();
    // Enlarged while decoding (in the DCT domain), from the metadata-free copy.
    auto social = decodeJpeg(out.picture, socialEighths(size->width));
    if (!social) throw PictureRefused("picture too large for its social copy");
    out.social = encodeOrThrow(*social);
  }
  return out;
}

PictureVersions placeholderVersions() {
  Image portrait = placeholderPortrait(320);
  return {encodeOrThrow(portrait), encodeOrThrow(fitWithin(portrait, kThumbBox)), ""};
}

std::optional<PictureLink> parsePictureLink(const std::string& link) {
  static const std::regex kLink(
      R"((uploads/c/[0-9a-f]{32})/(?:(thumbs|social)/)?(drawing\.jpg)|(uploads/p/[0-9a-f]{32})/(?:(thumbs)/)?(photo\.jpg)|(uploads/test)/(?:(thumbs)/)?(nophoto\.jpg))");
  std::smatch m;
  if (!std::regex_match(link, m, kLink)) return std::nullopt;
  // Each of the three forms owns three groups, starting at 1, 4 and 7; an absent version gives "".
  for (int group = 1; group <= 7; group += 3) {
    if (m[group].matched)
      return PictureLink{m[group].str(), m[group + 1].str(), m[group + 2].str()};
  }
  return std::nullopt;
}

std::string newPictureFolder(bool drawing) {
  return std::string("uploads/") + (drawing ? "c/" : "p/") + randomHex(16);
}

std::unique_ptr<PictureStore> pictureStoreFor(Engine engine, const fs::path& dataDir) {
  return engine == Engine::Postgres ? tablePictures() : filePictures(dataDir);
}

void securePermissions(const fs::path& dataDir) {
  std::error_code ec;
  fs::permissions(dataDir, fs::perms::owner_all, ec);
  for (auto it = fs::recursive_directory_iterator(dataDir, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // A folder's rights are set before increment steps into it. A ".part" file is a write that has
    // not reached its rename, so this must not run beside uploads.
    const auto& path = it->path();
    if (it->is_directory(ec)) {
      fs::permissions(path, fs::perms::owner_all, ec);
    } else if (path.extension() == ".part") {
      fs::remove(path, ec);
    } else {
      fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, ec);
    }
  }
}

}  // namespace quillora::server
