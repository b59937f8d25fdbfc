// The read-only text box: wrapped text on a background, scrolled by dragging when it is longer
// than the box.
#include <algorithm>

#include "platform/widgets.h"
#include "widget_window.h"

namespace platform {

std::shared_ptr<TextBox> TextBox::create(TextBoxOptions options) {
  std::shared_ptr<TextBox> b(new TextBox());
  frameWindow(*b, options.x, options.y, options.width, options.height, options.background,
              options.name);
  b->content_ = b->insert(Group::create());
  TextStyle style;
  style.font = options.font;
  style.size = options.fontSize;
  style.color = options.textColor;
  style.wrapWidth = std::max(1.0, options.width - 2 * padding);
  b->text_ = b->content_->insert(Text::create(options.text, style));
  b->text_->setPosition(padding, padding);
  b->options_ = std::move(options);
  TextBox* self = b.get();
  b->addTouchListener([self](const TouchEvent& e) { return self->handle(e); });
  return b;
}

void TextBox::setText(std::string text) {
  text_->setText(std::move(text));
  content_->setY(std::clamp(content_->y(), -maxScroll(), 0.0));
}

double TextBox::scrollY() const {
  return content_->y();
}

double TextBox::maxScroll() const {
  return std::max(0.0, text_->height() + 2 * padding - options_.height);
}

bool TextBox::handle(const TouchEvent& e) {
  // A native view: touches on it stay with it.
  if (e.phase == TouchPhase::Began) dragStartScroll_ = scrollY();
  if (e.phase == TouchPhase::Moved)
    content_->setY(std::clamp(dragStartScroll_ + e.y - e.yStart, -maxScroll(), 0.0));
  return true;
}

}  // namespace platform
