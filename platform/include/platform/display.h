// The retained display list: groups, pictures, texts, rectangles, lines and circles in content
// coordinates (320 x 480 points, y down), and the Stage that holds them and dispatches touches.
//
// Position convention: an object's (x, y) is where its anchor point lies in its parent's
// coordinates; the anchor is (anchorX, anchorY) as fractions of its size and defaults to (0, 0),
// the top-left corner. Set the anchor to (0.5, 0.5) to place an object by its centre. A Group's
// (x, y) is the origin of its children's coordinates (groups have no anchor); a Line's points are
// relative to its (x, y), which defaults to (0, 0).
//
// Objects are shared: a parent holds its children, and a screen may keep a handle to any of
// them. removeSelf() takes an object off the list (it draws and receives touches no more); the
// handle stays valid.
//
// Every change marks the area it touches dirty, so the renderer redraws only that area.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/color.h"
#include "platform/files.h"

namespace platform {

class Group;
class Stage;
struct DrawContext;

struct Point {
  double x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;

  double right() const { return x + width; }
  double bottom() const { return y + height; }
  bool empty() const { return width <= 0 || height <= 0; }
  bool contains(Point p) const { return p.x >= x && p.x < right() && p.y >= y && p.y < bottom(); }
  bool intersects(const Rect& o) const;
  Rect intersection(const Rect& o) const;  // empty when they do not meet
  Rect united(const Rect& o) const;        // an empty side is ignored
  Rect translated(double dx, double dy) const { return {x + dx, y + dy, width, height}; }
  Rect expanded(double by) const { return {x - by, y - by, width + 2 * by, height + 2 * by}; }
  Point center() const { return {x + width / 2, y + height / 2}; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Content area size in points.
inline constexpr double kContentWidth = 320;
inline constexpr double kContentHeight = 480;

enum class TouchPhase { Began, Moved, Ended, Cancelled };
const char* toString(TouchPhase phase);  // "began", "moved", "ended", "cancelled"

struct TouchEvent {
  TouchPhase phase = TouchPhase::Began;
  double x = 0, y = 0;                    // content points
  double xStart = 0, yStart = 0;          // where this touch began (the stage fills these in)
  std::int64_t id = 0;                    // one finger or the mouse
  std::int64_t timeMs = 0;                // the loop's clock when the event happened
  class DisplayObject* target = nullptr;  // the object receiving it (null for the runtime)
};

// Returns true when it handled the event (dispatch then stops).
using TouchListener = std::function<bool(const TouchEvent&)>;
using ListenerId = std::int64_t;

class DisplayObject : public std::enable_shared_from_this<DisplayObject> {
 public:
  virtual ~DisplayObject();
  DisplayObject(const DisplayObject&) = delete;
  DisplayObject& operator=(const DisplayObject&) = delete;

  // "group", "image", "text", "rect", "line", "circle", or the widget's kind.
  virtual const char* kind() const = 0;

  double x() const { return x_; }
  double y() const { return y_; }
  void setPosition(double x, double y);
  void setX(double x) { setPosition(x, y_); }
  void setY(double y) { setPosition(x_, y); }
  double anchorX() const { return anchorX_; }
  double anchorY() const { return anchorY_; }
  void setAnchor(double ax, double ay);
  // Size in points. Groups report their children's extent; texts their laid-out size.
  virtual double width() const { return width_; }
  virtual double height() const { return height_; }
  void setSize(double width, double height);

  bool visible() const { return visible_; }
  void setVisible(bool visible);
  double alpha() const { return alpha_; }
  void setAlpha(double alpha);
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

  Group* parent() const { return parent_; }
  void removeSelf();
  void toFront();  // last child of its parent: drawn above its siblings
  void toBack();

  ListenerId addTouchListener(TouchListener listener);
  void removeTouchListener(ListenerId id);
  bool hasTouchListeners() const { return !listeners_.empty(); }
  // Runs the listeners in the order added until one handles the event.
  bool deliverTouch(const TouchEvent& event);
  // A scrolling container may take over a touch that began on one of its children once it
  // becomes a drag along its axis; the stage then cancels the child's touch.
  virtual bool interceptsDrag(const TouchEvent& event) const {
    (void)event;
    return false;
  }
  // The mouse wheel over it: a scrolling widget moves its content by `delta` points (as a drag
  // would, within its limits) and returns whether the content moved.
  virtual bool scrollBy(Point delta) {
    (void)delta;
    return false;
  }
  // A scroll view around it has moved it, so what of it can be seen may have changed. Groups pass
  // it on; a table draws the rows that came into view.
  virtual void viewportMoved() {}

  // Extent in the parent's coordinates (for lines and shapes including the stroke).
  virtual Rect localBounds() const;
  // Extent in content coordinates.
  Rect contentBounds() const;
  // Visible itself and through all its parents, and placed on a stage.
  bool effectivelyVisible() const;
  Stage* stage() const;

  // Draws the object in its parent's coordinates (the context's transform is the parent's).
  virtual void draw(DrawContext& ctx) const = 0;

 protected:
  DisplayObject() = default;
  // General: anything. Append: a line gained a segment in `area` and nothing it drew before
  // changed. Appear: the object was just added on top of its parent.
  enum class Change { General, Append, Appear };
  // Reports that `area` (parent coordinates) needs repainting.
  void changed(const Rect& area, Change kind = Change::General);
  // Runs `edit` between marking the old and the new extent dirty.
  template <class F>
  void edit(F&& fn) {
    const Rect before = localBounds();
    fn();
    changed(before.united(localBounds()));
  }
  Point anchorOffset() const { return {-anchorX_ * width(), -anchorY_ * height()}; }

 private:
  friend class Group;
  double x_ = 0, y_ = 0, anchorX_ = 0, anchorY_ = 0, width_ = 0, height_ = 0, alpha_ = 1;
  bool visible_ = true;
  std::string name_;
  Group* parent_ = nullptr;
  ListenerId nextListener_ = 1;
  std::vector<std::pair<ListenerId, TouchListener>> listeners_;
};

class Group : public DisplayObject {
 public:
  static std::shared_ptr<Group> create();
  ~Group() override;
  const char* kind() const override { return "group"; }

  // Adds `child` on top (last); a child of another group moves here. Returns the child.
  template <class T>
  std::shared_ptr<T> insert(std::shared_ptr<T> child) {
    insertAt(children_.size(), child);
    return child;
  }
  void insertAt(std::size_t index, std::shared_ptr<DisplayObject> child);
  void remove(DisplayObject& child);
  void removeAll();
  const std::vector<std::shared_ptr<DisplayObject>>& children() const { return children_; }
  std::size_t size() const { return children_.size(); }

  // Children outside `clip` (group coordinates) are neither drawn nor hit.
  void setClip(std::optional<Rect> clip);
  const std::optional<Rect>& clip() const { return clip_; }

  // Keeps the children's pixels in an offscreen layer. Appending points to a line or adding a
  // child on top paints only the new part into the layer (over what is there); any other change
  // repaints the changed area of the layer. For a group of many children that change a little at
  // a time; the drawing canvas is not one: it is platform::Canvas (canvas.h), which keeps pixels
  // of its own so that undo, too, costs what it removes.
  void setCacheAsLayer(bool cache);
  bool cacheAsLayer() const { return layer_ != nullptr; }

  double width() const override { return localBounds().width; }
  double height() const override { return localBounds().height; }
  Rect localBounds() const override;
  void draw(DrawContext& ctx) const override;
  void viewportMoved() override;

  // Internal: a change of `source` (a descendant), `area` in this group's child coordinates.
  // belowLayer: it already went through a cached group, which repaints it as one picture.
  void childChanged(const DisplayObject& source, const Rect& area, Change kind,
                    bool belowLayer = false);
  struct Layer;

 protected:
  Group();
  void drawChildren(DrawContext& ctx) const;

 private:
  friend class DisplayObject;
  friend class Stage;
  friend struct LayerPainter;
  void unionBounds(const Rect& area);
  std::vector<std::shared_ptr<DisplayObject>> children_;
  std::optional<Rect> clip_;
  mutable std::optional<Rect> bounds_;  // children's extent, cached
  std::unique_ptr<Layer> layer_;
  Stage* stage_ = nullptr;  // set on the stage's root only
  // Some descendant has (or had) touch listeners; hit testing skips groups without any.
  bool listenersBelow_ = false;

 public:
  bool mayHaveListenersBelow() const { return listenersBelow_; }
};

// A picture file scaled to a rectangle. The "@2x" file (name with "@2x" before the extension)
// is used when drawing at a scale of 2 or more and it exists. A picture shown at another size
// than its file's may have files made for that size beside it, "NAME-WxH.png" (and "@2x"), W x H
// the size shown in whole points: those are used instead, so art shown large stays sharp. A
// picture of the resources drawn with fewer pixels than it covers (at scale 2 or less) is named
// once on the console. PNG and JPEG files are read.
class Image : public DisplayObject {
 public:
  // width/height: none means the picture's own size in points (pixels of the 1x file).
  static std::shared_ptr<Image> create(const Files& files, const std::string& name,
                                       Folder folder = Folder::Resource,
                                       std::optional<double> width = {},
                                       std::optional<double> height = {});
  // From a path directly (tests, tools).
  static std::shared_ptr<Image> fromPath(const std::filesystem::path& path,
                                         std::optional<double> width = {},
                                         std::optional<double> height = {});
  const char* kind() const override { return "image"; }

  const std::string& fileName() const { return fileName_; }
  // The file read when drawing at `scale`; none when the picture is missing.
  std::optional<std::filesystem::path> fileFor(int scale) const;
  bool loaded() const { return !missing_; }  // false when no file could be read
  // Whether the picture last drawn has no see-through pixel (a JPEG, a PNG without alpha).
  bool opaque() const;

  // Colour multiply; white leaves the picture as it is.
  void setTint(Color tint);
  const Color& tint() const { return tint_; }
  void draw(DrawContext& ctx) const override;

 private:
  Image() = default;
  void reportSoft(int scale, int pixelWidth, int pixelHeight) const;
  std::string fileName_;
  std::filesystem::path path1x_;
  std::optional<std::filesystem::path> path2x_;
  bool art_ = false;  // from the resources: drawn from an SVG, so it can be made at any size
  Color tint_ = Color::white();
  struct Cache;
  mutable std::shared_ptr<Cache> cache_;  // the decoded (and tinted) picture for one scale
  mutable bool missing_ = false;
  mutable bool reported_ = false;
  mutable bool reportedSoft_ = false;
};

enum class Align { Left, Center, Right };

struct TextStyle {
  std::string font = "system";  // "system", "bold system", "Montserrat-Regular", or a family
  double size = 14;             // points
  Color color = Color::white();
  std::optional<double> wrapWidth = std::nullopt;  // none: one line per paragraph
  Align align = Align::Left;                       // within the wrap width
};

class Text : public DisplayObject {
 public:
  static std::shared_ptr<Text> create(std::string text, TextStyle style = {});
  ~Text() override;
  const char* kind() const override { return "text"; }

  const std::string& text() const { return text_; }
  void setText(std::string text);
  const TextStyle& style() const { return style_; }
  void setStyle(TextStyle style);
  void setColor(Color color);
  int lineCount() const;
  double width() const override;   // the wrap width when set, else the widest line
  double height() const override;  // all lines
  void draw(DrawContext& ctx) const override;

 private:
  Text() = default;
  void layout();
  std::string text_;
  TextStyle style_;
  struct Layout;
  std::unique_ptr<Layout> layout_;
};

// Makes `file` available to texts as the font family it contains (e.g. "Montserrat"); the font
// name "Montserrat-Regular" maps to that family. Returns false when the file cannot be used.
bool registerFontFile(const std::filesystem::path& file);

class RectShape : public DisplayObject {
 public:
  static std::shared_ptr<RectShape> create(double x, double y, double width, double height);
  const char* kind() const override { return "rect"; }
  void setFillColor(std::optional<Color> fill);  // none: not filled
  void setStroke(Color color, double width);
  void setCornerRadius(double radius);
  void setTint(Color tint);
  const std::optional<Color>& fillColor() const { return fill_; }
  Rect localBounds() const override;
  void draw(DrawContext& ctx) const override;

 private:
  RectShape() = default;
  std::optional<Color> fill_ = Color::white();
  Color stroke_ = Color::black();
  double strokeWidth_ = 0, radius_ = 0;
  Color tint_ = Color::white();
};

// A polyline with round caps and joins. Because of them a line already covers a dot of its
// width at every point; a single point draws one dot.
class Line : public DisplayObject {
 public:
  static std::shared_ptr<Line> create(std::vector<Point> points, double width, Color color);
  const char* kind() const override { return "line"; }
  // Adds a point at the end; only the new segment is repainted.
  void append(Point p);
  const std::vector<Point>& points() const { return points_; }
  double strokeWidth() const { return strokeWidth_; }
  const Color& color() const { return color_; }
  void setColor(Color color);
  Rect localBounds() const override;
  void draw(DrawContext& ctx) const override;
  // Draws only the segments from point `from` on (the layer's incremental path).
  void drawFrom(DrawContext& ctx, std::size_t from) const;

 private:
  Line() = default;
  Rect segmentBounds(std::size_t from) const;
  std::vector<Point> points_;
  double strokeWidth_ = 1;
  Color color_ = Color::white();
  Rect pointBounds_;  // of the points only, kept as they come
};

// A filled circle; create() places it by its centre (anchor 0.5, 0.5).
class Circle : public DisplayObject {
 public:
  static std::shared_ptr<Circle> create(double cx, double cy, double radius, Color fill);
  const char* kind() const override { return "circle"; }
  double radius() const { return width() / 2; }
  void setFillColor(Color fill);
  void setTint(Color tint);
  void draw(DrawContext& ctx) const override;

 private:
  Circle() = default;
  Color fill_;
  Color tint_ = Color::white();
};

// The root of the display list: the scenes' views beneath, then the overlay layer, then the top
// layer (native views and alerts). Holds the dirty area and routes touches.
class Stage {
 public:
  Stage();
  ~Stage();
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  Group& root() { return *root_; }
  const Group& root() const { return *root_; }
  Group& scenes() { return *scenes_; }
  Group& overlay() { return *overlay_; }
  Group& top() { return *top_; }

  // Touch routing. Began: the visible objects under the point that have listeners get the event
  // front to back until one handles it; that object then has the touch's focus and gets its
  // later phases wherever they happen. Events no object handles go to the runtime listeners.
  // Returns whether anything handled the event.
  bool dispatchTouch(TouchEvent event);
  ListenerId addRuntimeTouchListener(TouchListener listener);
  void removeRuntimeTouchListener(ListenerId id);
  // Gives the touch `id` to `object` (null: no focus): its later phases go there.
  void setFocus(std::int64_t touchId, DisplayObject* object);
  // The visible objects with listeners under `p`, front first.
  std::vector<DisplayObject*> hitTest(Point p) const;
  // The mouse wheel at `p`, `delta` in points (positive: the content moves right or down). The
  // innermost scrolling widget around the frontmost object under `p` that can still move takes
  // it, so a list inside a scroll view scrolls first, and nothing scrolls beneath an alert.
  bool dispatchWheel(Point p, Point delta);

  // Dirty area in content coordinates, as rectangles (merged when there are many).
  bool needsRender() const { return fullRedraw_ || !dirty_.empty(); }
  void invalidateAll();  // the whole frame, and every cached layer
  void addDirty(const Rect& area);
  const std::vector<Rect>& dirty() const { return dirty_; }
  bool fullRedrawPending() const { return fullRedraw_; }
  void clearDirty();

 private:
  std::shared_ptr<Group> root_, scenes_, overlay_, top_;
  std::vector<Rect> dirty_;
  bool fullRedraw_ = true;
  ListenerId nextListener_ = 1;
  std::vector<std::pair<ListenerId, TouchListener>> runtime_;
  std::vector<std::pair<std::int64_t, std::weak_ptr<DisplayObject>>> focus_;
  std::vector<std::pair<std::int64_t, Point>> starts_;
};

}  // namespace platform
