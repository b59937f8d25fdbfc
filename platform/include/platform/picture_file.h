// What a picture file holds, judged before it is shown: its format and size from the header
// alone, and whether it decodes whole. A picture beyond the size bound is refused from its header,
// before any pixel memory is taken, here and wherever pictures are decoded for display.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

enum class PictureFormat { Jpeg, Png };

// The largest picture decoded, on either side: far above any picture the game shows (a phone
// photo of 4032 × 3024 passes), and a 64 MB frame at most.
inline constexpr int kMaxPictureSide = 4096;
// A larger file is not read at all: no picture within the size bound needs more.
inline constexpr std::uintmax_t kMaxPictureFileBytes = 64 * 1024 * 1024;

struct PictureHeader {
  PictureFormat format = PictureFormat::Jpeg;
  int width = 0;
  int height = 0;
};

// The format and size the file claims; none when it is neither a JPEG nor a PNG, cannot be read,
// or claims no pixels or more than kMaxPictureSide on a side.
std::optional<PictureHeader> readPictureHeader(const std::filesystem::path& file);
// True when the file is a picture of `format` within the bound and decodes without error.
bool decodesAsPicture(const std::filesystem::path& file, PictureFormat format);

}  // namespace platform
