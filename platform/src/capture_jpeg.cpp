// Capturing one object (normally the drawing group) into a JPEG file, and re-encoding a picture
// file as a JPEG of a given size.
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "platform/canvas.h"
#include "platform/render.h"
#include "src/render_draw.h"

namespace platform {

namespace {

// The new file is written whole beside the old one, then takes its name: a reader sees the old
// file, the new one or (after a crash in between) none, never part of one. The old one goes
// first because renaming over a file makes ext4 write the new one out at once (its guard for
// programs that replace files without syncing them), which would triple the cost of writing it.
bool writeFileAtomic(const std::filesystem::path& file, const unsigned char* data,
                     unsigned long size) {
  std::filesystem::path tmp = file;
  tmp += ".part";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.flush();
    if (!out) {
      std::error_code ec;
      std::filesystem::remove(tmp, ec);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::remove(file, ec);
  std::filesystem::rename(tmp, file, ec);
  return !ec;
}

// Writes opaque ARGB32 pixels as a JPEG file.
bool writeJpeg(const unsigned char* pixels, int width, int height, int stride,
               const std::filesystem::path& file, int quality) {
  bool ok = false;
  tjhandle tj = tjInitCompress();
  if (!tj) return false;
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // Opaque pixels, so Cairo's premultiplied BGRA is plain BGRA.
  if (tjCompress2(tj, pixels, width, stride, height, TJPF_BGRA, &jpeg, &size, TJSAMP_420, quality,
                  TJFLAG_ACCURATEDCT) == 0)
    ok = writeFileAtomic(file, jpeg, size);
  tjFree(jpeg);
  tjDestroy(tj);
  return ok;
}

bool writeJpeg(cairo_surface_t* surface, const std::filesystem::path& file, int quality) {
  cairo_surface_flush(surface);
  return writeJpeg(cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
                   cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface),
                   file, quality);
}

// A canvas keeps the pixels a capture would paint; where they are opaque, white beneath changes
// nothing and they can be encoded as they are.
std::optional<Canvas::KeptPixels> opaqueKeptPixels(const DisplayObject& object, const Rect& box,
                                                   int scale) {
  const auto* canvas = dynamic_cast<const Canvas*>(&object);
  if (!canvas || !canvas->visible() || canvas->alpha() != 1) return std::nullopt;
  auto kept = canvas->keptPixels(box, scale);
  if (!kept || !kept->opaque) return std::nullopt;
  return kept;
}

}  // namespace

bool capture(const DisplayObject& object, const std::filesystem::path& file, int scale,
             int quality) {
  if (scale < 1) scale = 1;
  const Rect b = snapToPixels(object.localBounds(), scale);
  const int w = static_cast<int>(std::lround(b.width * scale));
  const int h = static_cast<int>(std::lround(b.height * scale));
  if (w <= 0 || h <= 0) return false;
  if (auto kept = opaqueKeptPixels(object, b, scale))
    return writeJpeg(kept->data, w, h, kept->stride, file, quality);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_surface_set_device_scale(surface, scale, scale);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);  // JPEG has no transparency: paper white beneath
  cairo_paint(cr);
  cairo_translate(cr, -b.x, -b.y);
  DrawContext ctx{cr, scale};
  ctx.capture = true;
  if (object.visible()) object.draw(ctx);
  cairo_destroy(cr);
  const bool ok = writeJpeg(surface, file, quality);
  cairo_surface_destroy(surface);
  return ok;
}

bool savePictureAsJpeg(const std::filesystem::path& source, const std::filesystem::path& file,
                       double width, double height, int scale, int quality) {
  if (scale < 1) scale = 1;
  auto picture = decodePicture(source);
  if (!picture) return false;
  const int w = static_cast<int>(std::lround(width * scale));
  const int h = static_cast<int>(std::lround(height * scale));
  const double pw = cairo_image_surface_get_width(picture.get());
  const double ph = cairo_image_surface_get_height(picture.get());
  if (w <= 0 || h <= 0 || pw <= 0 || ph <= 0) return false;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);  // under a transparent PNG's see-through parts
  cairo_paint(cr);
  // Covers the whole frame, keeping the picture's proportions: a 4:3 photo loses its sides
  // rather than having the face in it squeezed.
  const double k = std::max(w / pw, h / ph);
  cairo_translate(cr, (w - pw * k) / 2, (h - ph * k) / 2);
  cairo_scale(cr, k, k);
  cairo_set_source_surface(cr, picture.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  const bool ok = writeJpeg(surface, file, quality);
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace platform
