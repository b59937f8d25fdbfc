// Pictures: decode an upload, make its stored, thumbnail and social versions, and draw the
// placeholder portrait.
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

// Decodes a JPEG of sane dimensions; anything else gives nullopt.
std::optional<Image> decodeJpeg(const std::string& bytes);
std::string encodeJpeg(const Image& image, int quality = 88);

// Bilinear resize to exactly width × height.
Image resize(const Image& image, int width, int height);
// Fits inside box × box, never enlarging.
Image fitWithin(const Image& image, int box);
// At least minWidth wide (enlarging when needed), keeping the aspect.
Image atLeastWide(const Image& image, int minWidth);

// A friendly head-and-shoulders silhouette for players without a picture.
Image placeholderPortrait(int size);

}  // namespace quillora::server
