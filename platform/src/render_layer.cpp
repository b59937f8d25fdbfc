// Cached group layers: rebuilt when needed, otherwise repainted only where something changed,
// and new line segments painted on top of what is there.
#include <cmath>

#include "src/render_draw.h"

namespace platform {

// At scale 2, x 1.3 with width 1 covers pixels 2.6 to 4.6, which widen to 2 and 5: x 1, width 1.5.
Rect snapToPixels(const Rect& r, int scale) {
  const double s = scale;
  const double l = std::floor(r.x * s), t = std::floor(r.y * s);
  const double rr = std::ceil(r.right() * s), b = std::ceil(r.bottom() * s);
  return {l / s, t / s, (rr - l) / s, (b - t) / s};
}

Group::Layer::~Layer() {
  reset();
}

void Group::Layer::reset() {
  // Clearing the pointers afterwards lets reset() run again, as it does on rebuild and then on
  // destruction.
  if (cr) cairo_destroy(cr);
  if (surface) cairo_surface_destroy(surface);
  cr = nullptr;
  surface = nullptr;
  valid = false;
  scale = 0;
  region.clear();
  ops.clear();
}

namespace {

// Where the group's children would lie on the stage, so the layer covers at least the screen.
Point contentOrigin(const Group& g) {
  Point o{g.x(), g.y()};
  for (const Group* p = g.parent(); p; p = p->parent()) o.x += p->x(), o.y += p->y();
  return o;
}

void rebuild(const Group& g, Group::Layer& layer, int scale) {
  layer.reset();
  const Point origin = contentOrigin(g);
  // Taking off the group's own position turns its bounds into child coordinates; the margin is 2
  // points.
  Rect want = g.localBounds().translated(-g.x(), -g.y()).expanded(2);
  // This is the screen in child coordinates: a group at stage x 30 sees it start at -30.
  want = want.united({-origin.x, -origin.y, kContentWidth, kContentHeight});
  if (g.clip()) want = want.intersection(*g.clip());
  want = snapToPixels(want, scale);
  layer.scale = scale;
  layer.valid = true;
  layer.rect = want;
  if (want.empty()) return;
  layer.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
                                             static_cast<int>(std::lround(want.width * scale)),
                                             static_cast<int>(std::lround(want.height * scale)));
  cairo_surface_set_device_scale(layer.surface, scale, scale);
  layer.cr = cairo_create(layer.surface);
  // Puts the covered area's top left corner at the surface's first pixel.
  cairo_translate(layer.cr, -want.x, -want.y);
  DrawContext ctx{layer.cr, scale};
  LayerPainter::drawChildren(g, ctx);
}

void repaintRegion(const Group& g, Group::Layer& layer) {
  std::vector<Rect> area;
  for (const Rect& r : layer.region) area.push_back(snapToPixels(r, layer.scale));
  cairo_t* cr = layer.cr;
  cairo_save(cr);
  for (const Rect& r : area) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  cairo_clip(cr);
  // Clears to transparent rather than to a colour, since whatever lies behind the group must show
  // through where no child paints.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  DrawContext ctx{cr, layer.scale};
  ctx.area = &area;
  LayerPainter::drawChildren(g, ctx);
  cairo_restore(cr);
  layer.region.clear();
}

// Paints the new parts over the layer. False when one cannot be painted alone.
bool paintOps(const Group& g, Group::Layer& layer) {
  cairo_t* cr = layer.cr;
  for (const auto& op : layer.ops) {
    double dx = 0, dy = 0, alpha = 1;
    bool shown = op.object->visible();
    const Group* p = op.object->parent();
    for (; p && p != &g; p = p->parent()) {
      // Intermediate clips are not applied here, so the caller has to repaint from the children
      // instead.
      if (p->clip()) return false;
      // Only ancestors below the group count; paint() applies the group's own position and alpha
      // to the whole layer.
      dx += p->x(), dy += p->y(), alpha *= p->alpha();
      shown = shown && p->visible();
    }
    // The walk ran out of parents, so the object is no longer under this group.
    if (p != &g) return false;
    if (!shown) continue;
    cairo_save(cr);
    cairo_translate(cr, dx, dy);
    DrawContext ctx{cr, layer.scale, alpha};
    const auto* line = dynamic_cast<const Line*>(op.object);
    if (line && op.from != Group::Layer::whole) {
      line->drawFrom(ctx, op.from);
    } else {
      op.object->draw(ctx);
    }
    cairo_restore(cr);
  }
  layer.ops.clear();
  return true;
}

}  // namespace

void LayerPainter::paint(const Group& g, Group::Layer& layer, DrawContext& ctx) {
  if (!layer.valid || layer.scale != ctx.scale) {
    rebuild(g, layer, ctx.scale);
  } else {
    // Painting on top is only tried when no region is pending. If it stops halfway, the parts
    // already painted do no harm: every op's area is then cleared and redrawn from the children.
    if (!layer.ops.empty() && layer.region.empty() && !paintOps(g, layer)) {
      for (const auto& op : layer.ops) layer.region.push_back(op.area);
    }
    if (!layer.region.empty()) {
      // The children's repaint already includes the new parts, so the ops become areas; painting
      // them on top as well would double translucent strokes.
      for (const auto& op : layer.ops) layer.region.push_back(op.area);
      layer.ops.clear();
      repaintRegion(g, layer);
    }
  }
  // An empty area has no surface, and so nothing to show.
  if (!layer.surface) return;
  cairo_t* cr = ctx.cr;
  cairo_save(cr);
  cairo_translate(cr, g.x(), g.y());
  // The clip is in child coordinates, so it has to follow the translation.
  if (g.clip()) {
    cairo_rectangle(cr, g.clip()->x, g.clip()->y, g.clip()->width, g.clip()->height);
    cairo_clip(cr);
  }
  cairo_set_source_surface(cr, layer.surface, layer.rect.x, layer.rect.y);
  // Alpha is applied once to the finished layer, so overlapping children do not show through each
  // other as the group fades.
  cairo_paint_with_alpha(cr, ctx.alpha * g.alpha());
  cairo_restore(cr);
}

}  // namespace platform
