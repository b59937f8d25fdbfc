#include "picture.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quillora::server {

namespace {
// Destroys the TurboJPEG handle on each way out; a failed init leaves it null, so users test h
// first.
struct Handle {
  explicit Handle(tjhandle h) : h(h) {}
  ~Handle() {
    if (h) tjDestroy(h);
  }
  tjhandle h;
};

// Rounds up as TurboJPEG does, since the pixel buffer is sized by it: 101 at 9 eighths is 916 / 8
// = 114.
int scaled(int side, int eighths) {
  return (side * eighths + 7) / 8;
}
}  // namespace

std::string sizeProblem(int width, int height) {
  if (width < kMinSide || height < kMinSide) return "picture smaller than 8 pixels a side";
  if (width > kMaxSide || height > kMaxSide) {
    return "picture larger than " + std::to_string(kMaxSide) + " pixels a side";
  }
  if (static_cast<long long>(width) * height > kMaxPixels) return "picture of too many pixels";
  if (width > kMaxAspect * height || height > kMaxAspect * width) {
    return "picture longer than 4 times its width";
  }
  return "";
}

std::optional<JpegSize> jpegSize(const std::string& bytes) {
  Handle tj(tjInitDecompress());
  if (!tj.h || bytes.size() < 4) return std::nullopt;
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.h, reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<unsigned long>(bytes.size()), &width, &height, &subsamp,
                          &colorspace) != 0) {
    return std::nullopt;
  }
  return JpegSize{width, height};
}

std::optional<Image> decodeJpeg(const std::string& bytes, int eighths) {
  const auto size = jpegSize(bytes);
  if (!size || !sizeProblem(size->width, size->height).empty()) return std::nullopt;
  if (eighths < 1 || eighths > 16) return std::nullopt;
  const int width = scaled(size->width, eighths), height = scaled(size->height, eighths);
  // Only an enlarged size is judged again: 2100 wide at 16 eighths would be 4200, over the limit,
  // while a reduced one may fall below the minimum side.
  if (!sizeProblem(width, height).empty() && eighths > 8) return std::nullopt;
  Handle tj(tjInitDecompress());
  if (!tj.h) return std::nullopt;
  Image image{width, height, std::vector<unsigned char>(size_t(width) * height * 3)};
  // Every scan of a progressive JPEG is a pass over the whole picture and a scan can be a few
  // bytes, so an upload of thousands would keep a worker busy for minutes: no encoder writes
  // more than a few dozen, and TurboJPEG refuses more than 500 (TJFLAG_LIMITSCANS).
  // TurboJPEG picks the scaling factor that gives exactly these dimensions.
  if (tjDecompress2(tj.h, reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<unsigned long>(bytes.size()), image.rgb.data(), width, 0, height,
                    TJPF_RGB, TJFLAG_ACCURATEDCT | TJFLAG_LIMITSCANS) != 0) {
    return std::nullopt;
  }
  return image;
}

std::string encodeJpeg(const Image& image, int quality) {
  Handle tj(tjInitCompress());
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // TurboJPEG allocates the output because out starts null, so it has to go back through tjFree,
  // on failure too.
  if (!tj.h || tjCompress2(tj.h, image.rgb.data(), image.width, 0, image.height, TJPF_RGB, &out,
                           &size, TJSAMP_420, quality, TJFLAG_ACCURATEDCT) != 0) {
    if (out) tjFree(out);
    return {};
  }
  std::string bytes(reinterpret_cast<char*>(out), size);
  tjFree(out);
  return bytes;
}

Image resize(const Image& src, int width, int height) {
  Image dst{width, height, std::vector<unsigned char>(size_t(width) * height * 3)};
  const float sx = float(src.width) / width, sy = float(src.height) / height;
  for (int y = 0; y < height; ++y) {
    // Maps pixel centres, not corners: halving 4 pixels to 2 puts target 0 at source 0.5, the mean
    // of pixels 0 and 1. The clamp keeps samples at the border inside the source.
    float fy = std::clamp((y + 0.5f) * sy - 0.5f, 0.0f, float(src.height - 1));
    int y0 = int(fy), y1 = std::min(y0 + 1, src.height - 1);
    float wy = fy - y0;
    for (int x = 0; x < width; ++x) {
      float fx = std::clamp((x + 0.5f) * sx - 0.5f, 0.0f, float(src.width - 1));
      int x0 = int(fx), x1 = std::min(x0 + 1, src.width - 1);
      float wx = fx - x0;
      for (int c = 0; c < 3; ++c) {
        auto at = [&](int xx, int yy) {
          return float(src.rgb[(size_t(yy) * src.width + xx) * 3 + c]);
        };
        float top = at(x0, y0) * (1 - wx) + at(x1, y0) * wx;
        float bottom = at(x0, y1) * (1 - wx) + at(x1, y1) * wx;
        dst.rgb[(size_t(y) * width + x) * 3 + c] =
            static_cast<unsigned char>(std::lround(top * (1 - wy) + bottom * wy));
      }
    }
  }
  return dst;
}

Image fitWithin(const Image& image, int box) {
  if (image.width <= box && image.height <= box) return image;
  double scale = double(box) / std::max(image.width, image.height);
  // A box filter first keeps large reductions from aliasing; bilinear does the rest. The halves
  // are made from the picture itself, never a copy of it: during a burst of uploads every decode
  // holds the largest pixels it is allowed once, not twice.
  const Image* from = &image;
  Image step;
  while (from->width / 2 >= box * 2 && from->height / 2 >= 1) {
    step = resize(*from, from->width / 2, from->height / 2);
    from = &step;
  }
  return resize(*from, std::max(1, int(std::lround(image.width * scale))),
                std::max(1, int(std::lround(image.height * scale))));
}

Image placeholderPortrait(int size) {
  Image image{size, size, std::vector<unsigned char>(size_t(size) * size * 3)};
  const float s = float(size);
  const float headX = 0.5f * s, headY = 0.38f * s, headR = 0.19f * s;
  // The body's centre lies below the bottom edge, so only its top shows, as shoulders: at size 320
  // it starts near y = 218.
  const float bodyX = 0.5f * s, bodyY = 1.02f * s, bodyRx = 0.36f * s, bodyRy = 0.34f * s;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Warm paper fading to a lighter centre, with a soft teal figure.
      float dx = (x - s / 2) / s, dy = (y - s / 2) / s;
      // glow stays within 0 to 1, highest in the middle, so the sums below top out at 250, 242 and
      // 218 and fit a byte.
      float glow = 1.0f - std::min(1.0f, std::sqrt(dx * dx + dy * dy) * 1.3f);
      unsigned char r = static_cast<unsigned char>(236 + 14 * glow);
      unsigned char g = static_cast<unsigned char>(222 + 20 * glow);
      unsigned char b = static_cast<unsigned char>(196 + 22 * glow);
      float hx = (x - headX) / headR, hy = (y - headY) / headR;
      float bx = (x - bodyX) / bodyRx, by = (y - bodyY) / bodyRy;
      if (hx * hx + hy * hy <= 1.0f || bx * bx + by * by <= 1.0f) {
        r = 86, g = 160, b = 164;
      }
      auto* p = &image.rgb[(size_t(y) * size + x) * 3];
      p[0] = r, p[1] = g, p[2] = b;
    }
  }
  return image;
}

}  // namespace quillora::server
