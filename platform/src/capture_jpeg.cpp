// Capturing one object (normally the drawing group) into a JPEG file.
#include <turbojpeg.h>

#include <cmath>
#include <fstream>

#include "platform/render.h"
#include "src/render_draw.h"

namespace platform {

namespace {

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
  std::filesystem::rename(tmp, file, ec);
  return !ec;
}

}  // namespace

bool capture(const DisplayObject& object, const std::filesystem::path& file, int scale,
             int quality) {
  if (scale < 1) scale = 1;
  const Rect b = snapToPixels(object.localBounds(), scale);
  const int w = static_cast<int>(std::lround(b.width * scale));
  const int h = static_cast<int>(std::lround(b.height * scale));
  if (w <= 0 || h <= 0) return false;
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
  cairo_surface_flush(surface);

  bool ok = false;
  tjhandle tj = tjInitCompress();
  if (tj) {
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // Opaque pixels, so Cairo's premultiplied BGRA is plain BGRA.
    if (tjCompress2(tj, cairo_image_surface_get_data(surface), w,
                    cairo_image_surface_get_stride(surface), h, TJPF_BGRA, &jpeg, &size, TJSAMP_420,
                    quality, TJFLAG_ACCURATEDCT) == 0)
      ok = writeFileAtomic(file, jpeg, size);
    tjFree(jpeg);
    tjDestroy(tj);
  }
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace platform
