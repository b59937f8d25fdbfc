// A picture from outside, judged from its header before it is decoded: by the game, for a file it
// downloaded or found in the camera folder, and by the server, for an upload. A picture whose
// header passes is decoded as each would decode it; whatever the header claims, a decoded picture
// has that size and no more pixels than the bound allows.
#include <cairo.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "picture.h"
#include "platform/picture_file.h"
#include "src/render_draw.h"

namespace {

// The game reads pictures from files: one file for the whole run, removed at its end.
const std::filesystem::path& pictureFile() {
  static const auto file = [] {
    auto path = std::filesystem::temp_directory_path() /
                ("quillora_fuzz_picture_" + std::to_string(::getpid()));
    std::atexit([] { std::filesystem::remove(pictureFile()); });
    return path;
  }();
  return file;
}

void game(const std::string& bytes) {
  std::ofstream(pictureFile(), std::ios::binary | std::ios::trunc) << bytes;
  const auto header = platform::readPictureHeader(pictureFile());
  if (!header) return;
  if (header->width <= 0 || header->height <= 0 || header->width > platform::kMaxPictureSide ||
      header->height > platform::kMaxPictureSide)
    std::abort();
  (void)platform::decodesAsPicture(pictureFile(), header->format);
  if (auto surface = platform::decodePicture(pictureFile())) {
    if (cairo_image_surface_get_width(surface.get()) != header->width ||
        cairo_image_surface_get_height(surface.get()) != header->height)
      std::abort();
  }
}

void server(const std::string& bytes) {
  const auto size = quillora::server::jpegSize(bytes);
  if (!size || !quillora::server::sizeProblem(size->width, size->height).empty()) return;
  for (int eighths : {8, 2, 16}) {
    if (auto image = quillora::server::decodeJpeg(bytes, eighths)) {
      if (image->rgb.size() != std::size_t(image->width) * image->height * 3 ||
          image->width > 2 * quillora::server::kMaxSide)
        std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  game(bytes);
  server(bytes);
  return 0;
}
