// What drawing code shares inside the platform library: the drawing context and the helpers
// that paint shapes with Cairo.
#pragma once

#include <cairo.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/display.h"

namespace platform {

struct DrawContext {
  cairo_t* cr = nullptr;
  int scale = 1;     // pixels per point of the target
  double alpha = 1;  // product of the ancestors' alpha
  // The area being repainted, in the coordinates the drawing started in; null: everything.
  const std::vector<Rect>* area = nullptr;
  double ox = 0, oy = 0;  // from the current coordinates to the area's
  // Capturing: cached layers are used only when they are at the capture's scale.
  bool capture = false;

  // Whether `local` (current coordinates) meets the area being repainted.
  bool needs(const Rect& local) const {
    if (!area) return true;
    const Rect r = local.translated(ox, oy);
    for (const Rect& a : *area)
      if (r.intersects(a)) return true;
    return false;
  }
};

// A group's offscreen copy of its children's pixels, in the group's child coordinates.
struct Group::Layer {
  static constexpr std::size_t whole = static_cast<std::size_t>(-1);
  // Something new to paint over the layer: a line's points from `from` on, or a whole object.
  struct Op {
    const DisplayObject* object;
    std::size_t from;
    Rect area;
  };

  ~Layer();
  void reset();  // drop the pixels: the next paint rebuilds them

  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  int scale = 0;
  Rect rect;                 // what the surface covers
  bool valid = false;        // false: rebuild on the next paint
  std::vector<Rect> region;  // to repaint from the children
  std::vector<Op> ops;       // to paint on top
};

// Snaps `r` (points) outward to whole pixels at `scale`, still in points.
Rect snapToPixels(const Rect& r, int scale);

void setSourceColor(cairo_t* cr, const Color& c, double alpha);

// Takes ownership of a surface Cairo made; null, and the surface destroyed, when Cairo failed
// to make it (out of memory, a size it cannot hold).
inline std::shared_ptr<cairo_surface_t> ownSurface(cairo_surface_t* s) {
  if (!s || cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    if (s) cairo_surface_destroy(s);
    return nullptr;
  }
  return std::shared_ptr<cairo_surface_t>(s, cairo_surface_destroy);
}

// A PNG or JPEG file (told apart by its first bytes) as an image surface; null when it is neither
// or does not decode in full (a truncated JPEG counts as broken, not as a grey-bottomed picture).
std::shared_ptr<cairo_surface_t> decodePicture(const std::filesystem::path& path);

// Paints a Group's cached layer (bringing it up to date first) in the parent's coordinates.
struct LayerPainter {
  static void paint(const Group& group, Group::Layer& layer, DrawContext& ctx);
  static void drawChildren(const Group& group, DrawContext& ctx) { group.drawChildren(ctx); }
};

}  // namespace platform
