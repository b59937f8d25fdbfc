// Picture files made in memory for tests: real JPEGs and PNGs, and JPEGs that lie about their size.
#pragma once

#include <cairo/cairo.h>
#include <turbojpeg.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace quillora::testing {

inline std::string jpegBytes(int width, int height) {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3, 128);
  for (std::size_t i = 0; i < rgb.size(); i += 3) rgb[i] = static_cast<unsigned char>(i * 7);
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, 85, 0);
  std::string bytes(reinterpret_cast<char*>(out), size);
  tjFree(out);
  tjDestroy(tj);
  return bytes;
}

// The same JPEG with its frame header claiming another size: the header says one thing, the
// data holds far fewer pixels.
inline std::string claimingSize(std::string jpeg, int width, int height) {
  for (std::size_t i = 0; i + 9 < jpeg.size(); ++i) {
    if (static_cast<unsigned char>(jpeg[i]) == 0xFF &&
        static_cast<unsigned char>(jpeg[i + 1]) == 0xC0) {
      jpeg[i + 5] = static_cast<char>(height >> 8);
      jpeg[i + 6] = static_cast<char>(height & 0xFF);
      jpeg[i + 7] = static_cast<char>(width >> 8);
      jpeg[i + 8] = static_cast<char>(width & 0xFF);
      break;
    }
  }
  return jpeg;
}

inline std::string pngBytes(int width, int height) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  std::string bytes;
  cairo_surface_write_to_png_stream(
      s,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  cairo_surface_destroy(s);
  return bytes;
}

// A PNG whose IHDR claims another size (its checksum no longer matches, which no header check
// reads).
inline std::string pngClaimingSize(std::string png, unsigned width, unsigned height) {
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<char>(width >> (24 - 8 * i));
    png[20 + i] = static_cast<char>(height >> (24 - 8 * i));
  }
  return png;
}

// A JPEG's pixels as 0-255 red, green, blue; empty when it does not decode.
struct Pixels {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  std::array<int, 3> at(int x, int y) const {
    const auto* p = &rgb[static_cast<std::size_t>((y * width + x) * 3)];
    return {p[0], p[1], p[2]};
  }
  // The colour around a point given as fractions of the width and height.
  std::array<int, 3> at(double fx, double fy) const {
    return at(static_cast<int>(fx * width), static_cast<int>(fy * height));
  }
};

inline Pixels decodeJpeg(const std::string& jpeg) {
  Pixels d;
  tjhandle tj = tjInitDecompress();
  int subsampling = 0, colorspace = 0;
  auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(jpeg.data()));
  if (tjDecompressHeader3(tj, data, jpeg.size(), &d.width, &d.height, &subsampling, &colorspace) ==
      0) {
    d.rgb.resize(static_cast<std::size_t>(d.width * d.height * 3));
    if (tjDecompress2(tj, data, jpeg.size(), d.rgb.data(), d.width, 0, d.height, TJPF_RGB, 0))
      d = {};
  }
  tjDestroy(tj);
  return d;
}

}  // namespace quillora::testing
