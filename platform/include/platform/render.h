// Drawing the stage into a frame buffer, capturing groups to JPEG files, PNG screenshots.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/display.h"

namespace platform {

// A rectangle of frame-buffer pixels.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Renders a Stage into a 320*scale x 480*scale ARGB32 frame (Cairo's format: premultiplied,
// 32 bits per pixel in native byte order, i.e. SDL_PIXELFORMAT_ARGB8888 on little-endian).
class Renderer {
 public:
  explicit Renderer(int scale = 2);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  int scale() const { return scale_; }
  int pixelWidth() const;
  int pixelHeight() const;

  // Redraws what changed since the last call and returns the pixels it touched (none when
  // nothing changed). The first call draws the whole frame.
  std::optional<PixelRect> render(Stage& stage);
  // The rectangles the last render() drew, apart (their union is what it returned): what a
  // window needs to show again.
  const std::vector<PixelRect>& drawn() const { return drawn_; }

  const std::uint8_t* pixels() const;
  int stride() const;  // bytes per row
  // The last rendered frame as a PNG file.
  bool writePng(const std::filesystem::path& file) const;

 private:
  int scale_;
  std::vector<PixelRect> drawn_;
  struct Frame;
  std::unique_ptr<Frame> frame_;
};

// Draws `object` alone (its content bounds, at `scale` pixels per point, over white) into a JPEG
// file, replacing it whole: a reader sees the old file, the new one or (after a crash at the
// moment of replacing) none, never part of one. Returns false when it is empty or the file cannot
// be written. A canvas's kept pixels at `scale` over an opaque picture are encoded as they are.
bool capture(const DisplayObject& object, const std::filesystem::path& file, int scale,
             int quality = 90);

// Reads the PNG or JPEG picture `source` and writes it as a JPEG file of `width` x `height` points
// at `scale` pixels per point, scaled to cover the whole frame and centred (replacing `file`
// whole, as capture() does). Returns false, writing nothing, when `source` is not a picture that
// decodes in full or `file` cannot be written.
bool savePictureAsJpeg(const std::filesystem::path& source, const std::filesystem::path& file,
                       double width, double height, int scale, int quality = 90);

}  // namespace platform
