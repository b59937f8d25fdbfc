// The frame buffer: redraws the stage's dirty area, clipped, over a black background.
#include <cmath>

#include "platform/render.h"
#include "src/render_draw.h"

namespace platform {

struct Renderer::Frame {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  bool drawn = false;
  ~Frame() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }
};

// A scale below 1 counts as 1. The device scale lets all drawing stay in points: at scale 2, a
// point covers 2 by 2 pixels.
Renderer::Renderer(int scale) : scale_(scale < 1 ? 1 : scale), frame_(std::make_unique<Frame>()) {
  frame_->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth(), pixelHeight());
  cairo_surface_set_device_scale(frame_->surface, scale_, scale_);
  frame_->cr = cairo_create(frame_->surface);
}

Renderer::~Renderer() = default;

int Renderer::pixelWidth() const {
  return static_cast<int>(kContentWidth) * scale_;
}
int Renderer::pixelHeight() const {
  return static_cast<int>(kContentHeight) * scale_;
}

std::optional<PixelRect> Renderer::render(Stage& stage) {
  const bool full = !frame_->drawn || stage.fullRedrawPending();
  if (!full && stage.dirty().empty()) return std::nullopt;
  std::vector<Rect> area;
  if (full) {
    area.push_back({0, 0, kContentWidth, kContentHeight});
  } else {
    // Snapped outward so that the clip's edges fall between pixels; an edge inside a pixel would
    // blend old and new content there.
    for (const Rect& r : stage.dirty()) area.push_back(snapToPixels(r, scale_));
  }
  // The area is copied by now, so clearing before the drawing keeps whatever the drawing itself
  // marks dirty for the next frame.
  stage.clearDirty();

  cairo_t* cr = frame_->cr;
  cairo_save(cr);
  Rect box;
  for (const Rect& r : area) {
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    box = box.united(r);
  }
  cairo_clip(cr);
  // Black goes under the children first, or translucent ones would blend with the last frame's
  // pixels.
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  DrawContext ctx{cr, scale_};
  ctx.area = &area;
  stage.root().draw(ctx);
  cairo_restore(cr);
  // Cairo must finish its pending drawing before pixels() hands out the raw memory.
  cairo_surface_flush(frame_->surface);
  frame_->drawn = true;

  // Rounds both edges and subtracts, so rectangles that touch in points also touch in pixels. At
  // scale 2, x 10.5 and right 13.5 give x0 21 and width 6.
  auto pixels = [this](const Rect& r) {
    const int x0 = static_cast<int>(std::lround(r.x * scale_));
    const int y0 = static_cast<int>(std::lround(r.y * scale_));
    return PixelRect{x0, y0, static_cast<int>(std::lround(r.right() * scale_)) - x0,
                     static_cast<int>(std::lround(r.bottom() * scale_)) - y0};
  };
  drawn_.clear();
  for (const Rect& r : area) drawn_.push_back(pixels(r));
  // The caller gets one box around everything repainted, while drawn_ keeps the separate
  // rectangles.
  return pixels(box);
}

const std::uint8_t* Renderer::pixels() const {
  return cairo_image_surface_get_data(frame_->surface);
}

int Renderer::stride() const {
  return cairo_image_surface_get_stride(frame_->surface);
}

bool Renderer::writePng(const std::filesystem::path& file) const {
  return cairo_surface_write_to_png(frame_->surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace platform
