// Native alerts, drawn with the display list on the stage's top layer.
#include "platform/alerts.h"

#include <algorithm>

#include "platform/display.h"

namespace platform {

// One alert on screen: what it shows, who waits for its answer and the view to take down. Entries
// sit in open_ in the order they were shown, so the last one is the newest.
struct Alerts::Open {
  AlertInfo info;
  Completion completion;
  std::shared_ptr<Group> view;
};

namespace {

constexpr double panelWidth = 270;
constexpr double padding = 16;
constexpr double buttonHeight = 44;
const Color accent = Color::rgb(0.0, 0.48, 1.0);

// Adds centred text 238 points wide, the panel's 270 less 16 of padding on each side. The x set
// here is final, while y counts from the panel's top until build() shifts it.
std::shared_ptr<Text> addText(Group& group, const std::string& text, const char* font, double size,
                              double y) {
  auto label = Text::create(text, {.font = font,
                                   .size = size,
                                   .color = Color::black(),
                                   .wrapWidth = panelWidth - 2 * padding,
                                   .align = Align::Center});
  label->setPosition((kContentWidth - panelWidth) / 2 + padding, y);
  return group.insert(label);
}

}  // namespace

Alerts::Alerts(Stage& stage) : stage_(stage) {}

// Takes down the views still showing, because their button listeners hold `this`. Their
// completions are not run.
Alerts::~Alerts() {
  for (auto& open : open_) open->view->removeSelf();
}

// Stacks everything with y counted from the panel's top, since the panel's height, and so its
// place, is known only once the texts have been measured. What has to move along afterwards goes
// into `parts`.
std::shared_ptr<Group> Alerts::build(const AlertInfo& info) {
  auto view = Group::create();
  view->setName("alert");
  // Dims everything and takes every touch that misses the buttons: the alert is modal.
  auto shade = RectShape::create(-4000, -4000, 8000, 8000);
  shade->setFillColor(Color::rgb(0, 0, 0, 0.4));
  shade->addTouchListener([](const TouchEvent&) { return true; });
  view->insert(shade);

  // Goes in ahead of the texts and buttons so that it lies beneath them; its real size and place
  // are set at the end.
  auto panel = view->insert(RectShape::create(0, 0, panelWidth, 0));
  panel->setFillColor(Color::rgb(0.97, 0.97, 0.97));
  panel->setCornerRadius(12);
  double y = 0;  // laid out from the top of the panel, then centred
  std::vector<std::shared_ptr<DisplayObject>> parts;
  y += padding;
  if (!info.title.empty()) {
    auto title = addText(*view, info.title, "bold system", 17, y);
    y += title->height() + 6;
    parts.push_back(title);
  }
  if (!info.message.empty()) {
    auto message = addText(*view, info.message, "system", 13, y);
    y += message->height();
    parts.push_back(message);
  }
  y += padding;
  const int count = static_cast<int>(info.buttons.size());
  // Two buttons sit side by side, as on a phone; more stack.
  const bool sideBySide = count == 2;
  const double buttonWidth = sideBySide ? panelWidth / 2 : panelWidth;
  const double left = (kContentWidth - panelWidth) / 2;
  for (int i = 0; i < count; ++i) {
    // Side by side, the second button starts 135 points right of the first. Stacked, the third
    // starts 88 points below the first.
    const double bx = left + (sideBySide ? i * buttonWidth : 0);
    const double by = y + (sideBySide ? 0 : i * buttonHeight);
    auto button = RectShape::create(bx, by, buttonWidth, buttonHeight);
    button->setFillColor(std::nullopt);  // the panel shows through; it only takes the touch
    button->setName("alert button");
    // The listener gets copies, because the view may outlive the AlertInfo that `info` refers to:
    // close() keeps the view but destroys the Open.
    const AlertId id = info.id;
    // Buttons count from 1, which leaves 0 free for cancel().
    const int index = i + 1;
    button->addTouchListener([this, id, index](const TouchEvent& e) {
      // The bounds are read at the time of the touch, so the later shift by `top` is included. A
      // finger that slides off before lifting answers nothing, though the touch is still consumed.
      const bool inside = e.target && e.target->contentBounds().contains({e.x, e.y});
      if (e.phase == TouchPhase::Ended && inside) close(id, index);
      return true;
    });
    view->insert(button);
    parts.push_back(button);
    // Hairlines above the buttons and between two side by side, as on a phone's alert.
    std::vector<Rect> rules = {{bx, by, buttonWidth, 0.5}};
    if (sideBySide && i == 1) rules.push_back({bx, by, 0.5, buttonHeight});
    for (const Rect& r : rules) {
      auto rule = RectShape::create(r.x, r.y, r.width, r.height);
      rule->setFillColor(Color::rgb(0.8, 0.8, 0.8));
      view->insert(rule);
      parts.push_back(rule);
    }
    // The last button is the bold one, also when it is the only one.
    auto label = Text::create(info.buttons[i], {.font = i == count - 1 ? "bold system" : "system",
                                                .size = 17,
                                                .color = accent,
                                                .wrapWidth = buttonWidth,
                                                .align = Align::Center});
    label->setPosition(bx, by + (buttonHeight - label->height()) / 2);
    view->insert(label);
    parts.push_back(label);
  }
  // With neither title nor message y is 32 here, so two buttons give a height of 76 and three give
  // 164.
  const double height = y + (sideBySide ? buttonHeight : count * buttonHeight);
  // A panel taller than the content starts at its top edge instead of above it.
  const double top = std::max(0.0, (kContentHeight - height) / 2);
  panel->setPosition(left, top);
  panel->setSize(panelWidth, height);
  for (auto& part : parts) part->setY(part->y() + top);
  return view;
}

AlertId Alerts::show(const std::string& title, const std::string& message,
                     const std::vector<std::string>& buttons, Completion completion) {
  auto open = std::make_unique<Open>();
  open->info = AlertInfo{nextId_++, title, message, buttons};
  open->completion = std::move(completion);
  open->view = build(open->info);
  stage_.top().insert(open->view);
  // Read before the move below, which leaves `open` null.
  const AlertId id = open->info.id;
  open_.push_back(std::move(open));
  return id;
}

// Takes the alert off the list and the stage first and runs the completion last, so the completion
// may show another alert. An id that is no longer open is ignored, so an alert completes only
// once.
void Alerts::close(AlertId id, int index) {
  auto it = std::find_if(open_.begin(), open_.end(),
                         [id](const auto& open) { return open->info.id == id; });
  if (it == open_.end()) return;
  std::unique_ptr<Open> open = std::move(*it);
  open_.erase(it);
  open->view->removeSelf();
  closed_.push_back(open->view);  // a button's own listener may be running
  if (open->completion) open->completion(index);
}

// Still runs the completion, with 0 for "no button".
void Alerts::cancel(AlertId id) {
  close(id, 0);
}

// Answers the newest alert as if its button had been tapped, counting from 1. Returns false when
// nothing is open or the alert has no such button.
bool Alerts::answer(int index) {
  if (open_.empty()) return false;
  const Open& top = *open_.back();
  if (index < 1 || index > static_cast<int>(top.info.buttons.size())) return false;
  close(top.info.id, index);
  return true;
}

std::vector<AlertInfo> Alerts::showing() const {
  std::vector<AlertInfo> infos;
  for (const auto& open : open_) infos.push_back(open->info);
  return infos;
}

}  // namespace platform
