// png2jpg IN.png OUT.jpg [QUALITY]: flattens a rendered picture onto white and writes it as JPEG.
// Pictures that the game tints (the paint swatch) ship as JPEG, so they carry no alpha.
#include <cairo.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "png2jpg: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) return fail("usage: png2jpg IN.png OUT.jpg [QUALITY]");
  const int quality = argc == 4 ? std::atoi(argv[3]) : 92;
  if (quality < 1 || quality > 100) return fail("quality must be 1 to 100");

  cairo_surface_t* png = cairo_image_surface_create_from_png(argv[1]);
  if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(png);
    return fail(std::string("cannot read ") + argv[1]);
  }
  const int width = cairo_image_surface_get_width(png);
  const int height = cairo_image_surface_get_height(png);

  // Paint onto an opaque white surface: transparent edges become white, not black.
  cairo_surface_t* flat = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(flat);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_surface(cr, png, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(png);
  cairo_surface_flush(flat);

  // Cairo's RGB24 is a native-endian 32-bit word: B, G, R, X in memory on little-endian machines.
  const int format = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? TJPF_BGRX : TJPF_XRGB;
  tjhandle jpeg = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(jpeg, cairo_image_surface_get_data(flat), width,
                             cairo_image_surface_get_stride(flat), height, format, &out, &size,
                             TJSAMP_444, quality, TJFLAG_ACCURATEDCT);
  cairo_surface_destroy(flat);
  if (rc != 0) {
    const std::string why = tjGetErrorStr2(jpeg);
    tjDestroy(jpeg);
    return fail("cannot encode: " + why);
  }
  tjDestroy(jpeg);

  FILE* file = std::fopen(argv[2], "wb");
  if (file == nullptr) {
    tjFree(out);
    return fail(std::string("cannot write ") + argv[2]);
  }
  const bool written = std::fwrite(out, 1, size, file) == size;
  tjFree(out);
  if (std::fclose(file) != 0 || !written) return fail(std::string("cannot write ") + argv[2]);
  return 0;
}
