// Pictures: read an upload's header, decode it (at a TurboJPEG scaling factor when wanted),
// encode, shrink for thumbnails, and draw the placeholder portrait. Every size is checked before
// any pixels are allocated.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillora::server {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;  // width * height * 3
};

// What a picture's pixels may be: each side 8–1280 and no more than 4 : 1 either way. The game
// sends nothing larger than 640 × 640 (its drawings, and its camera pictures saved at that size
// before they are sent; a social network's profile picture is smaller): twice that a side leaves
// room and keeps a decode within 4.7 MB of pixels, so a burst of uploads cannot take the
// machine's memory.
constexpr int kMinSide = 8;
constexpr int kMaxSide = 1280;
constexpr long long kMaxPixels = 1280LL * 1280;
constexpr int kMaxAspect = 4;
// Why a picture of this size is refused, or "" when it is acceptable.
std::string sizeProblem(int width, int height);

// The dimensions in a JPEG's header, without decoding it.
struct JpegSize {
  int width = 0, height = 0;
};
std::optional<JpegSize> jpegSize(const std::string& bytes);

// Decodes a JPEG whose size is acceptable, scaled by eighths/8 (8: as it is; 16: twice as large,
// in the DCT domain); anything else gives nullopt.
std::optional<Image> decodeJpeg(const std::string& bytes, int eighths = 8);
std::string encodeJpeg(const Image& image, int quality = 88);

// Bilinear resize to exactly width × height.
Image resize(const Image& image, int width, int height);
// Fits inside box × box, never enlarging.
Image fitWithin(const Image& image, int box);

// A friendly head-and-shoulders silhouette for players without a picture.
Image placeholderPortrait(int size);

}  // namespace quillora::server
