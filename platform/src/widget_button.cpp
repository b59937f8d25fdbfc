// Buttons: a picture, a pressed picture shown while held, a centred label; act on release.
#include "platform/widgets.h"

namespace platform {

std::shared_ptr<Button> Button::create(const Files& files, ButtonOptions options) {
  std::shared_ptr<Button> b(new Button());
  std::optional<double> w, h;
  if (options.width > 0) w = options.width;
  if (options.height > 0) h = options.height;
  if (!options.defaultFile.empty()) {
    b->default_ = b->insert(Image::create(files, options.defaultFile, options.folder, w, h));
    // The picture's resulting size replaces the requested one, so the pressed picture and the
    // label's centre follow it even when the options gave no size.
    w = b->default_->width(), h = b->default_->height();
  }
  if (!options.overFile.empty()) {
    b->over_ = b->insert(Image::create(files, options.overFile, options.folder, w, h));
    b->over_->setVisible(false);
  }
  const double bw = w.value_or(0), bh = h.value_or(0);
  if (!b->default_) {
    // No picture: an invisible rectangle still gives the button its size for touches.
    auto area = b->insert(RectShape::create(0, 0, bw, bh));
    area->setFillColor(std::nullopt);
  }
  TextStyle style;
  style.font = options.font;
  style.size = options.fontSize;
  style.color = options.labelColor;
  b->label_ = b->insert(Text::create(options.label, style));
  b->label_->setAnchor(0.5, 0.5);
  b->label_->setPosition(bw / 2, bh / 2);
  b->setName(options.name);
  b->setPosition(options.x, options.y);
  // Moved only now, since the lines above still read from options.
  b->options_ = std::move(options);
  // A plain pointer, because a shared one held by the button's own listener would keep the button
  // alive for good.
  Button* self = b.get();
  b->addTouchListener([self](const TouchEvent& e) { return self->handle(e); });
  return b;
}

void Button::setLabel(std::string label) {
  label_->setText(std::move(label));
}

void Button::setPressed(bool pressed) {
  if (pressed == pressed_) return;
  pressed_ = pressed;
  // Without a pressed picture only the state changes, and the default picture stays visible.
  if (over_) {
    over_->setVisible(pressed);
    if (default_) default_->setVisible(!pressed);
  }
}

bool Button::handle(const TouchEvent& event) {
  auto keep = shared_from_this();  // a handler may remove the button
  // When onEvent returns true, nothing below runs, so neither tracking_ nor the pressed look
  // changes.
  if (options_.onEvent && options_.onEvent(event)) return true;
  const Rect r = contentBounds();
  const bool inside = r.contains({event.x, event.y});
  // Only a touch that began here belongs to the button.
  if (event.phase != TouchPhase::Began && !tracking_) return false;
  if (event.phase == TouchPhase::Ended || event.phase == TouchPhase::Cancelled) tracking_ = false;
  switch (event.phase) {
    case TouchPhase::Began:
      tracking_ = true;
      setPressed(true);
      return true;
    case TouchPhase::Moved:
      // Sliding off lifts the button and sliding back presses it again, while the touch remains
      // tracked.
      setPressed(inside);
      return true;
    case TouchPhase::Ended: {
      // Read before setPressed clears it. A touch whose last move was outside does not fire, even
      // if it ends inside; the button is already back at rest when onRelease runs.
      const bool wasPressed = pressed_;
      setPressed(false);
      if (wasPressed && inside && options_.onRelease) options_.onRelease(event);
      return true;
    }
    case TouchPhase::Cancelled:
      setPressed(false);
      return true;
  }
  return false;
}

}  // namespace platform
