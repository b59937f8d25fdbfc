/*
 * Draws a cartoon face as a JPEG from nothing but a seed string. The seed is hashed, slices of the
 * hash choose the colours and the hair height, and those choices feed a function that gives the
 * colour at one point of the picture. The drawing loop samples that function several times per
 * pixel, averages the samples into bytes and hands the finished image to the encoder. No state is
 * kept between calls and no randomness is used, so equal seeds and sizes give equal pixels.
 */
#include "portrait.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "picture.h"

namespace quillora::standin {

namespace {

struct Rgb {
  double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

std::uint32_t fnv1a(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
  // Final mix, so that every bit depends on every character.
  hash ^= hash >> 16;
  hash *= 0x85ebca6bu;
  hash ^= hash >> 13;
  hash *= 0xc2b2ae35u;
  return hash ^ (hash >> 16);
}

// Everything that varies between people, picked from the seed.
struct Look {
  Rgb background, skin, hair, shirt;
  double hairHeight;
};

Look lookFor(std::string_view seed) {
  static constexpr std::array<Rgb, 6> backgrounds{{{0.98, 0.80, 0.55},
                                                   {0.62, 0.82, 0.95},
                                                   {0.75, 0.90, 0.68},
                                                   {0.95, 0.70, 0.75},
                                                   {0.80, 0.74, 0.95},
                                                   {0.99, 0.92, 0.55}}};
  static constexpr std::array<Rgb, 4> skins{
      {{0.98, 0.85, 0.72}, {0.90, 0.72, 0.56}, {0.72, 0.52, 0.36}, {0.52, 0.36, 0.25}}};
  static constexpr std::array<Rgb, 4> hairs{
      {{0.15, 0.10, 0.06}, {0.45, 0.28, 0.12}, {0.85, 0.70, 0.35}, {0.60, 0.20, 0.10}}};
  static constexpr std::array<Rgb, 4> shirts{
      {{0.20, 0.35, 0.70}, {0.75, 0.25, 0.25}, {0.20, 0.55, 0.35}, {0.35, 0.30, 0.35}}};
  // Skin reads bits 4-5 of the hash, hair 8-9, shirt 12-13 and hair height 16-17, which gives
  // 0.10, 0.15, 0.20 or 0.25. Reordering a table or changing a shift changes the faces of existing
  // seeds.
  const std::uint32_t h = fnv1a(seed);
  return {backgrounds[h % 6], skins[(h >> 4) % 4], hairs[(h >> 8) % 4], shirts[(h >> 12) % 4],
          0.10 + 0.05 * ((h >> 16) % 4)};
}

// Colour at a point of the unit square (y grows downwards), shapes painted back to front.
Rgb colourAt(const Look& look, double x, double y) {
  const auto inEllipse = [&](double cx, double cy, double rx, double ry) {
    const double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
  };
  Rgb c = look.background;
  // The centre lies below the bottom edge, so just the shoulders show, from y = 0.75 down.
  if (inEllipse(0.5, 1.05, 0.42, 0.30)) c = look.shirt;
  if (inEllipse(0.5, 0.78, 0.08, 0.12)) c = mix(look.skin, {0, 0, 0}, 0.08);  // neck
  if (inEllipse(0.5, 0.42 - look.hairHeight / 2, 0.30, 0.30)) c = look.hair;
  if (inEllipse(0.5, 0.47, 0.25, 0.30)) c = look.skin;
  // Painted after the face to cover the forehead: with hairHeight 0.10 it reaches down to y =
  // 0.20, while the face starts at 0.17.
  if (y < 0.30 - look.hairHeight && inEllipse(0.5, 0.40, 0.27, 0.32)) c = look.hair;  // fringe
  if (inEllipse(0.41, 0.45, 0.03, 0.035) || inEllipse(0.59, 0.45, 0.03, 0.035)) {
    c = {0.10, 0.10, 0.12};
  }
  if (inEllipse(0.34, 0.56, 0.05, 0.03) || inEllipse(0.66, 0.56, 0.05, 0.03)) {
    c = mix(c, {0.95, 0.45, 0.45}, 0.35);  // cheeks
  }
  const double dx = x - 0.5, dy = y - 0.52;
  const double r = std::sqrt(dx * dx + dy * dy);
  if (dy > 0.03 && r > 0.095 && r < 0.12 && std::abs(dx) < 0.09) c = {0.45, 0.12, 0.12};  // smile
  return c;
}

}  // namespace

std::string drawPortrait(std::string_view seed, int size) {
  // Checked before the buffer is sized; the largest picture takes 2048 * 2048 * 3 = 12,582,912
  // bytes.
  if (size <= 0 || size > 2048) throw std::invalid_argument("portrait size");
  const Look look = lookFor(seed);
  server::Image image{size, size, std::vector<unsigned char>(size_t(size) * size * 3)};
  constexpr int kSamples = 3;  // per axis, to soften the edges
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      Rgb sum{0, 0, 0};
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          // Samples sit at 1/6, 1/2 and 5/6 of the pixel on both axes.
          const Rgb c = colourAt(look, (px + (sx + 0.5) / kSamples) / size,
                                 (py + (sy + 0.5) / kSamples) / size);
          sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
        }
      }
      unsigned char* out = &image.rgb[(size_t(py) * size + px) * 3];
      // Averages and scales in one step: nine samples of 1.0 sum to 9, and 9 * 255 / 9 = 255, so
      // colours within 0..1 fit a byte.
      constexpr double kScale = 255.0 / (kSamples * kSamples);
      out[0] = static_cast<unsigned char>(std::lround(sum.r * kScale));
      out[1] = static_cast<unsigned char>(std::lround(sum.g * kScale));
      out[2] = static_cast<unsigned char>(std::lround(sum.b * kScale));
    }
  }
  std::string jpeg = server::encodeJpeg(image, 90);
  if (jpeg.empty()) throw std::runtime_error("portrait encode");
  return jpeg;
}

}  // namespace quillora::standin
