// The canvas's cached pixels at one scale, and the few ways they change.
//
// Three pictures of the canvas, in canvas coordinates:
//   base:  the picture and the oldest strokes, all but the newest few (the live strokes);
//   under: everything but the newest stroke;
//   shown: everything; this is what the screen shows.
// A new point repaints its small box of `shown` from `under` plus the newest stroke's segments
// near it, so the stroke looks as if drawn as one path. Undo copies `under` back where the
// removed stroke lay; `under` then still holds the stroke that is now the newest, which the next
// stroke needs anyway. A second undo in a row repaints where its stroke lay from `base` plus the
// live strokes near it. Meanwhile each undo in a row paints a share of `next`, the picture and
// the strokes below the live ones, so that when they run out `next` is ready to be `base`, with
// a new set of live strokes, and no undo paints everything at once.
#pragma once

#include <cairo.h>

#include <memory>

#include "platform/canvas.h"
#include "src/render_draw.h"

namespace platform {

struct Canvas::Pixels {
  // How many strokes, and points, stay out of `base` at most: the undos in a row that stay
  // cheap, and what one of them may have to repaint.
  static constexpr std::size_t kLiveStrokes = 16;
  static constexpr std::size_t kLivePoints = 3000;

  struct Surface {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    Surface(const Rect& rect, int scale);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
  };

  // Paints everything at `scale`.
  Pixels(const Canvas& canvas, int scale);

  // Whether `box` (canvas coordinates) lies on the cached pixels; when it does not, the canvas
  // drops them and they are painted again, bigger, when next drawn.
  bool covers(const Rect& box) const;

  // A stroke was just begun (it is the newest and holds one point).
  void began(const Canvas& canvas);
  // The newest stroke gained a point; `box` covers its new segment.
  void moved(const Canvas& canvas, const Rect& box);
  // The newest stroke, which lay in `where`, was removed.
  void undone(const Canvas& canvas, const Region& where);
  // Every stroke, which together covered `box`, was removed.
  void erased(const Canvas& canvas, const Rect& box);
  // The first picture was set. False: paint everything again.
  bool pictureAdded(const Canvas& canvas);

  // Draws `canvas` without any cache (captures at another scale).
  static void drawUncached(const Canvas& canvas, DrawContext& ctx);

  int scale;
  Rect rect;    // the canvas coordinates they cover, on whole pixels
  Rect opaque;  // where every pixel is opaque (the picture's, when it has no see-through pixel)
  Surface base, under, shown;
  std::size_t baseCount = 0;    // strokes in `base`
  bool underHasNewest = false;  // after an undo: `under` is `shown`
  // While undos in a row go on: the picture and strokes [0, nextDone) of [0, nextCount).
  std::unique_ptr<Surface> next;
  std::size_t nextCount = 0, nextDone = 0;
  bool nextStarted = false;

 private:
  void fold(const Canvas& canvas);
  void startNext(const Canvas& canvas);
  void buildNext(const Canvas& canvas, std::size_t points);  // about that many more
  void dropNext();
  // The picture was just painted: strokes only ever cover it further, and whatever repaints a
  // part of it paints the picture there again.
  void pictureOpaque(const Canvas& canvas);
  void copy(Surface& to, const Surface& from, const Region& where) const;
  // Repaints `where` in `to` from `from` (none: clear, then the picture) and the strokes
  // [first, last) that reach into it.
  void repaint(const Canvas& canvas, Surface& to, const Surface* from, const Region& where,
               std::size_t first, std::size_t last) const;
  bool clipTo(cairo_t* cr, const Region& where) const;  // false: nothing of it is cached
  static void strokeNear(cairo_t* cr, const Stroke& s, const Extent& e, const Region& where);
};

}  // namespace platform
