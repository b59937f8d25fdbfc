// The drawing canvas: a picture beneath, freehand strokes above it, undo and erase. It is the
// drawing layer of the drawing screen; capture(canvas, file, scale) (platform/render.h) writes
// the picture with the strokes, over their bounding box, to a JPEG file.
//
// How touches become strokes (touch() takes every touch the screen hears):
//   - A touch whose point is outside the drawing area, an open rectangle, is ignored whatever its
//     phase.
//   - "began" starts a new stroke, on top of the others, with a dot at the point.
//   - "moved", while a stroke is in progress, adds the point when it differs from the stroke's
//     last point in x or y: a segment from the last point and a dot at the new one. An equal
//     point, or a move with no stroke in progress, adds nothing.
//   - Any other phase finishes the stroke in progress.
// So a stroke that leaves the area and comes back is joined by one straight segment, and a touch
// that ends outside leaves its stroke in progress for the next touch's inside moves.
//
// The canvas also records when each point came (the touch's time), so that a drawing can be
// replayed at its drawer's pace; undo and erase take the times with the strokes.
//
// A stroke is a dot of diameter `width` at every point and a segment of that width between each
// two consecutive points, in one colour: the colour and width current when it began. It is drawn
// as one path with round caps and joins, which covers exactly those shapes and antialiases its
// edge once.
//
// Drawing costs what each touch adds, however long the drawing, and so does undo: the canvas
// keeps pixels of what lies beneath the newest stroke and of the picture with all but the newest
// 16 strokes. Undo copies the first back; another undo in a row repaints only the few newest
// strokes near the one it removes; and each undo in a row paints a share of the picture with the
// strokes below those 16, which takes over when they run out: no undo paints everything.
//
// It keeps those pixels at the screen's scale and, when it differs, at the capture scale too, so
// that capturing the drawing reads what is kept instead of painting every stroke again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/display.h"

namespace platform {

struct Stroke {
  Color color;
  double width = 10;          // points: the dots' diameter and the segments' width
  std::vector<Point> points;  // canvas coordinates; no two consecutive ones are equal
  // When each point came, in milliseconds since the drawing's first point, one per point and
  // never going back; empty for a stroke whose times are not known.
  std::vector<std::int64_t> times = {};
};

// The canvas's (x, y) is the origin of its coordinates, like a group's: the points, the drawing
// area and the picture's place are in canvas coordinates, and touches in content coordinates.
// At the origin of the stage the two are the same, as on the drawing screen.
class Canvas : public DisplayObject {
 public:
  static std::shared_ptr<Canvas> create();
  ~Canvas() override;
  const char* kind() const override { return "canvas"; }

  // The picture beneath every stroke, placed and sized by the caller before handing it over
  // (changes made to it afterwards are not seen); null: none. It may come at any time: strokes
  // drawn before it stay in front of it.
  void setPicture(std::shared_ptr<Image> picture);
  const std::shared_ptr<Image>& picture() const { return picture_; }

  // Where strokes can be drawn: the points strictly inside `area`. The whole content area until
  // set.
  void setArea(Rect area) { area_ = area; }
  const Rect& area() const { return area_; }

  // For the strokes begun from now on. White and 10 points until set.
  void setColor(Color color) { color_ = color; }
  const Color& color() const { return color_; }
  void setLineWidth(double width) { lineWidth_ = width; }
  double lineWidth() const { return lineWidth_; }

  // The scale the drawing will be captured at (pixels per point), kept up to date beside the
  // screen's from the first frame on; 0 (until set): only the screen's, and a capture at another
  // scale paints every stroke.
  void setCaptureScale(int scale);
  int captureScale() const { return captureScale_; }

  // Applies one touch (see the top of this file). Returns whether its point was inside the area.
  bool touch(const TouchEvent& event);

  // Draws as touches would, with the current colour and width but no area: a recorded drawing
  // played back. `timeMs` as in Stroke::times. A point equal to the stroke's last adds nothing;
  // extendStroke with no stroke in progress nothing at all.
  void beginStroke(Point p, std::int64_t timeMs);
  void extendStroke(Point p, std::int64_t timeMs);
  // The same for several points at once, all at `timeMs`, for the cost of one.
  void extendStroke(std::span<const Point> points, std::int64_t timeMs);
  void endStroke() { inProgress_ = false; }

  // Removes the newest stroke; none: nothing. A stroke in progress ends with it.
  void undo();
  // Removes every stroke; the picture stays.
  void erase();

  // Oldest first.
  const std::vector<Stroke>& strokes() const { return strokes_; }
  // Puts `strokes` in place of every stroke, as if drawn in that order and finished, so that a
  // drawing kept from an earlier visit comes back. A stroke without points is left out, and a
  // point equal to the one before it adds nothing. The picture stays. Touches from now on are
  // timed after the last of their times, a second later: the drawing was left and taken up.
  void setStrokes(const std::vector<Stroke>& strokes);
  std::size_t strokeCount() const { return strokes_.size(); }
  bool strokeInProgress() const { return inProgress_; }

  // What a capture at `scale` reads instead of painting: the kept pixels over `box` (parent
  // coordinates, on whole pixels at that scale), premultiplied ARGB32 as the renderer's frame.
  // None when nothing is kept at that scale or it does not cover `box`.
  struct KeptPixels {
    const std::uint8_t* data;  // the pixel at the box's top left
    int stride;                // bytes per row
    bool opaque;               // every one of them: `box` lies on an opaque picture
  };
  std::optional<KeptPixels> keptPixels(const Rect& box, int scale) const;

  double width() const override { return localBounds().width; }
  double height() const override { return localBounds().height; }
  // The picture and the strokes, in the parent's coordinates.
  Rect localBounds() const override;
  void draw(DrawContext& ctx) const override;

 private:
  struct Pixels;
  Canvas();
  // Where one stroke lies: its points' extent and that of each run of kChunk segments, so that
  // repainting a small box looks only at the runs near it.
  struct Extent {
    Rect points;
    std::vector<Rect> chunks;
  };
  static constexpr std::size_t kChunk = 32;
  using Region = std::vector<Rect>;
  void add(Point p, std::int64_t timeMs);        // to the stroke in progress
  Rect append(Point p, std::int64_t timeMs);     // the same, unpainted: the box to paint
  void paint(const Rect& box);                   // the newest stroke's segments in `box`
  std::int64_t timeOf(const TouchEvent& event);  // the recorded time of a touch
  Rect strokeBox(std::size_t index) const;       // the pixels a stroke may touch
  Region strokeRegion(std::size_t index) const;  // the same, in pieces along the stroke
  void repainted(const Rect& box);               // reports a change (canvas coordinates)
  // Applies a change to every kept set of pixels; those for which `edit` is false are dropped
  // and painted again when next needed.
  template <class Edit>
  void eachPixels(Edit edit);
  Pixels* pixelsAt(int scale) const;

  std::shared_ptr<Image> picture_;
  Rect area_{0, 0, kContentWidth, kContentHeight};
  Color color_ = Color::white();
  double lineWidth_ = 10;
  std::vector<Stroke> strokes_;
  std::vector<Extent> extents_;  // one per stroke
  Rect strokesBox_;              // all strokeBox()es
  bool inProgress_ = false;
  // The loop's clock at the drawing's time 0, from the first touch on.
  std::optional<std::int64_t> clockOrigin_;
  int captureScale_ = 0;
  // At the screen's scale and at the capture scale; made when first drawn.
  mutable std::vector<std::unique_ptr<Pixels>> pixels_;
};

}  // namespace platform
