// The read-only text box: wrapped text on a background, scrolled by dragging or by the mouse
// wheel when it is longer than the box, with a thin indicator while it moves.
#include <algorithm>

#include "platform/widgets.h"
#include "widget_window.h"

namespace platform {

namespace {
constexpr double kIndicatorAlpha = 0.45;
constexpr double kIndicatorMinHeight = 24;
constexpr double kHoldShare = 0.6;  // of indicatorShowMs at full strength, then the fade
}  // namespace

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
  b->indicator_ = b->insert(RectShape::create(0, 0, indicatorWidth, kIndicatorMinHeight));
  b->indicator_->setFillColor(options.textColor);
  b->indicator_->setCornerRadius(indicatorWidth / 2);
  b->indicator_->setVisible(false);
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

bool TextBox::scrollBy(Point delta) {
  const double before = scrollY();
  scrollTo(before + delta.y);
  return scrollY() != before;
}

void TextBox::scrollTo(double y) {
  const double clamped = std::clamp(y, -maxScroll(), 0.0);
  if (clamped == content_->y()) return;
  content_->setY(clamped);
  showIndicator();
}

// The bar's length is the shown share of the text, its place the share scrolled past.
void TextBox::showIndicator() {
  const double total = options_.height + maxScroll();
  const double track = options_.height - 2 * padding;
  const double length =
      std::clamp(track * options_.height / total, std::min(kIndicatorMinHeight, track), track);
  const double top = padding + (track - length) * (-scrollY() / std::max(1.0, maxScroll()));
  indicator_->setSize(indicatorWidth, length);
  indicator_->setPosition(options_.width - indicatorWidth - 2, top);
  indicator_->setAlpha(kIndicatorAlpha);
  indicator_->setVisible(true);
  animator().cancel(fade_);
  std::weak_ptr<DisplayObject> weak = weak_from_this();
  fade_ = animator().start(
      indicatorShowMs,
      [weak](double p) {
        auto self = std::static_pointer_cast<TextBox>(weak.lock());
        if (!self || p < kHoldShare) return;
        self->indicator_->setAlpha(kIndicatorAlpha * (1 - (p - kHoldShare) / (1 - kHoldShare)));
      },
      [weak] {
        if (auto self = std::static_pointer_cast<TextBox>(weak.lock()))
          self->indicator_->setVisible(false);
      });
}

bool TextBox::handle(const TouchEvent& e) {
  // A native view: touches on it stay with it.
  if (e.phase == TouchPhase::Began) dragStartScroll_ = scrollY();
  if (e.phase == TouchPhase::Moved) scrollTo(dragStartScroll_ + e.y - e.yStart);
  return true;
}

}  // namespace platform
