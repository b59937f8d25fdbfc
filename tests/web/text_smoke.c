/* Lays out one line of text with Pango and draws it with Cairo into an image surface, then writes
 * it as PNG: proof that the browser build's C libraries (scripts/web-deps) link into one program
 * and work together, fontconfig finding the font, HarfBuzz shaping and FriBidi ordering the line.
 * Given the picture that the same program drew with the desktop's libraries, it also checks that
 * every pixel is the same: the versions are the same, so the browser must draw what the desktop
 * draws. tests/web/text-smoke builds it both ways and runs the wasm one under node. */
#include <pango/pangocairo.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { width = 640, height = 96 };

static int fail(const char* what) {
  fprintf(stderr, "text_smoke: %s\n", what);
  return 1;
}

/* Pixels clearly darker than the white paper: the text was drawn, not only measured. */
static long dark_pixels(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  long dark = 0;
  for (int y = 0; y < height; y++) {
    const uint32_t* row = (const uint32_t*)(data + (size_t)y * stride);
    for (int x = 0; x < width; x++)
      if ((row[x] & 0xff) < 0x80) dark++;
  }
  return dark;
}

/* Pixels that differ from those of the picture in a PNG file, or -1 if it is not one of our size.
 * Cairo writes an opaque picture without alpha and reads it back so, hence the copy. */
static long differing_pixels(cairo_surface_t* surface, const char* path) {
  cairo_surface_t* png = cairo_image_surface_create_from_png(path);
  if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS ||
      cairo_image_surface_get_width(png) != width ||
      cairo_image_surface_get_height(png) != height) {
    cairo_surface_destroy(png);
    return -1;
  }
  cairo_surface_t* other = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(other);
  cairo_set_source_surface(cr, png, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(png);
  cairo_surface_flush(other);
  cairo_surface_flush(surface);

  const unsigned char *a = cairo_image_surface_get_data(surface),
                      *b = cairo_image_surface_get_data(other);
  int stride = cairo_image_surface_get_stride(surface);
  long differ = 0;
  for (int y = 0; y < height; y++) {
    const uint32_t *row_a = (const uint32_t*)(a + (size_t)y * stride),
                   *row_b = (const uint32_t*)(b + (size_t)y * stride);
    for (int x = 0; x < width; x++)
      if (row_a[x] != row_b[x]) differ++;
  }
  cairo_surface_destroy(other);
  return differ;
}

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    fprintf(stderr, "usage: text_smoke FONTS.CONF FAMILY TEXT OUT.png [SAME_AS.png]\n");
    return 2;
  }
  const char *family = argv[2], *text = argv[3], *out = argv[4];
  /* The browser has no system fonts: the configuration names the folders to read. */
  setenv("FONTCONFIG_FILE", argv[1], 1);

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);

  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc = pango_font_description_from_string(family);
  pango_font_description_set_absolute_size(desc, 32 * PANGO_SCALE);
  pango_layout_set_font_description(layout, desc);
  pango_layout_set_text(layout, text, -1);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  cairo_move_to(cr, 16, 24);
  pango_cairo_show_layout(cr, layout);

  PangoFont* font = pango_font_map_load_font(pango_cairo_font_map_get_default(),
                                             pango_layout_get_context(layout), desc);
  PangoFontDescription* found = font ? pango_font_describe(font) : NULL;
  const char* found_family = found ? pango_font_description_get_family(found) : "(none)";
  PangoRectangle ink;
  pango_layout_get_pixel_extents(layout, &ink, NULL);
  int unknown = pango_layout_get_unknown_glyphs_count(layout);
  long dark = dark_pixels(surface);
  printf("text_smoke: font \"%s\", ink %d x %d, %d unknown glyphs, %ld dark pixels\n", found_family,
         ink.width, ink.height, unknown, dark);

  int status = 0;
  if (strcmp(found_family, family) != 0) status = fail("the font found is not the one asked for");
  if (unknown != 0) status = fail("some characters have no glyph");
  if (ink.width < 200 || dark < 500) status = fail("the text left (almost) no ink");
  if (argc == 6) {
    long differ = differing_pixels(surface, argv[5]);
    printf("text_smoke: %ld pixels differ from %s\n", differ, argv[5]);
    if (differ != 0) status = fail("the picture is not the same as the other one");
  }
  if (cairo_surface_write_to_png(surface, out) != CAIRO_STATUS_SUCCESS)
    status = fail("PNG not written");

  if (found) pango_font_description_free(found);
  if (font) g_object_unref(font);
  pango_font_description_free(desc);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return status;
}
