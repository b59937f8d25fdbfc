// The text field: its text drawn in one Text inside a clipped group that scrolls sideways to
// keep the caret in view; the caret, the selection and the composition's underline are
// rectangles placed by measuring the text before them.
#include <algorithm>

#include "platform/text_field.h"

namespace platform {

namespace {

// Holds one line of UTF-8 text and turns touches, keys and typed text into edits of it. The caret
// and the anchor are byte offsets into text_ that sit at the start of a character or at the end,
// and the bytes between them are the selection. Edits pass through typeable(), which filters them
// and keeps the length limit, and end in redraw(), which works out the whole picture again from
// text_, composition_, caret_, anchor_ and scroll_. Focus and the clipboard are shared by all
// fields.
constexpr double kInset = 8;
constexpr Color kInk = Color::rgb(0.11, 0.12, 0.13);
constexpr Color kBlue = Color::rgb(0.094, 0.467, 0.949);

// One holder for all fields, so two can't have the focus at once. It is weak so that having the
// focus doesn't keep a field alive.
std::weak_ptr<TextField>& focusHolder() {
  static std::weak_ptr<TextField> holder;
  return holder;
}

// Copying falls back to `kept` when `write` is empty, and pasting does when `read` is empty.
struct Clipboard {
  std::string kept;
  std::function<std::string()> read;
  std::function<void(const std::string&)> write;
};
Clipboard& clipboard() {
  static Clipboard board;
  return board;
}

// True for the second and later bytes of a UTF-8 character, which have the form 10xxxxxx. In "é",
// bytes C3 A9, it is false for C3 and true for A9.
bool continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Steps back at least one byte, then on to the character's first. In "aé", 3 bytes long, offset 3
// passes 2, the second byte of é, and gives 1.
std::size_t previous(const std::string& text, std::size_t at) {
  if (at == 0) return 0;
  do --at;
  while (at > 0 && continuation(text[at]));
  return at;
}

std::size_t next(const std::string& text, std::size_t at) {
  if (at >= text.size()) return text.size();
  do ++at;
  while (at < text.size() && continuation(text[at]));
  return at;
}

// Counts code points by their first bytes, so a letter followed by a combining accent counts as
// two.
std::size_t characters(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !continuation(c); }));
}

// Valid UTF-8 without control characters, at most `room` characters of it.
std::string typeable(const std::string& text, std::size_t room) {
  std::string out;
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size() && count < room;) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits tell the length: 0xE2 >> 4 is 14, so three bytes. A stray
    // continuation byte matches no case and gets 0.
    const std::size_t length = lead < 0x80         ? 1
                               : (lead >> 5) == 6  ? 2
                               : (lead >> 4) == 14 ? 3
                               : (lead >> 3) == 30 ? 4
                                                   : 0;
    // The end is checked first, so the loop below can't read past a character cut off by the end
    // of the text.
    bool valid = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) valid = continuation(text[i + k]);
    if (!valid) {
      // Only the bad byte is dropped, so a whole character right after it is still found.
      ++i;
      continue;
    }
    // Line breaks, tabs and other control characters are left out and use up none of `room`.
    if (!(length == 1 && (lead < 0x20 || lead == 0x7F))) {
      out.append(text, i, length);
      ++count;
    }
    i += length;
  }
  return out;
}

}  // namespace

std::shared_ptr<TextField> TextField::create(TextFieldOptions options) {
  std::shared_ptr<TextField> field(new TextField());
  field->options_ = std::move(options);
  // Refers to the field's own copy, since `options` has been moved from.
  const auto& o = field->options_;
  field->setName(o.name);
  field->setPosition(o.x, o.y);
  field->box_ = field->insert(RectShape::create(0, 0, o.width, o.height));
  field->box_->setCornerRadius(6);
  field->box_->setStroke(Color::rgb(0.7, 0.72, 0.75), 1);
  field->inner_ = field->insert(Group::create());
  // A field 200 wide shows its text in a strip 184 wide that starts at 8.
  field->inner_->setClip(Rect{kInset, 0, o.width - 2 * kInset, o.height});
  field->selectionBox_ = field->inner_->insert(RectShape::create(0, 6, 0, o.height - 12));
  field->selectionBox_->setFillColor(Color::rgb(0.094, 0.467, 0.949, 0.25));
  const TextStyle style{.font = "system", .size = o.fontSize, .color = kInk};
  field->label_ = field->inner_->insert(Text::create("", style));
  field->underline_ = field->inner_->insert(RectShape::create(0, o.height - 8, 0, 1));
  field->underline_->setFillColor(kInk);
  field->caretBar_ = field->inner_->insert(RectShape::create(0, 7, 1.5, o.height - 14));
  field->caretBar_->setFillColor(kBlue);
  auto hint = style;
  hint.color = Color::rgb(0.55, 0.57, 0.6);
  field->placeholder_ = field->insert(Text::create(o.placeholder, hint));
  field->placeholder_->setPosition(kInset, (o.height - field->placeholder_->height()) / 2);
  // A touch focuses the field and puts the caret there; a drag selects.
  TextField* self = field.get();
  // Captures a plain pointer: the field holds the box and the box its listener, so a shared
  // pointer would keep the field alive for good.
  field->box_->addTouchListener([self](const TouchEvent& e) {
    // From the touch's place to a distance along the text: touched at 130, with the field at 100
    // and scrolled by 20, x is 130 - 100 - 8 + 20 = 42.
    const double x = e.x - self->contentBounds().x - kInset + self->scroll_;
    if (e.phase == TouchPhase::Began) {
      self->focus();
      self->composition_.clear();
      const std::size_t at = self->caretAt(x);
      self->select(at, at);
    } else if (e.phase == TouchPhase::Moved) {
      self->select(self->anchor_, self->caretAt(x));
    }
    return true;
  });
  // Gives the caret, selection and underline their first places and hides those that don't apply
  // yet.
  field->redraw();
  return field;
}

TextField::~TextField() = default;

// Does not call onChange, unlike typing. The text is filtered and cut to the limit as typed text
// is.
void TextField::setText(std::string text) {
  text_ = typeable(text, options_.maxCharacters);
  composition_.clear();
  caret_ = anchor_ = text_.size();
  redraw();
}

TextField* TextField::focused() {
  auto field = focusHolder().lock();
  // One taken off the display list (its sheet closed) no longer takes the keyboard.
  return field && field->stage() && field->effectivelyVisible() ? field.get() : nullptr;
}

// The holder changes before the redraws because redraw() asks hasFocus(): the old field must
// already find it lost, and this one gained.
void TextField::focus() {
  auto* before = focused();
  if (before == this) return;
  focusHolder() = std::static_pointer_cast<TextField>(shared_from_this());
  if (before) before->redraw();
  redraw();
}

// An unfinished composition is dropped, not added to the text.
void TextField::blur() {
  if (!hasFocus()) return;
  focusHolder().reset();
  composition_.clear();
  redraw();
}

std::pair<std::size_t, std::size_t> TextField::selection() const {
  return {std::min(anchor_, caret_), std::max(anchor_, caret_)};
}

// Offsets past the end are pulled back to it, and one inside a character moves to its start, so
// that later cuts of text_ don't split a character.
void TextField::select(std::size_t anchor, std::size_t caret) {
  const auto boundary = [&](std::size_t at) {
    at = std::min(at, text_.size());
    while (at > 0 && at < text_.size() && continuation(text_[at])) --at;
    return at;
  };
  anchor_ = boundary(anchor);
  caret_ = boundary(caret);
  redraw();
}

// Neither redraws nor reports the edit; callers follow it with changed().
void TextField::replaceSelection(const std::string& text) {
  const auto [from, to] = selection();
  // The selected characters are about to go, so they count as room: with a limit of 10, a full
  // field and 3 selected, 10 - 7 leaves 3. The inner min keeps the unsigned subtraction from
  // wrapping.
  const std::size_t room = options_.maxCharacters -
                           std::min(options_.maxCharacters,
                                    characters(text_) - characters(text_.substr(from, to - from)));
  const std::string added = typeable(text, room);
  text_.replace(from, to - from, added);
  caret_ = anchor_ = from + added.size();
}

void TextField::input(const std::string& text) {
  composition_.clear();
  replaceSelection(text);
  changed();
}

// The composition stays apart from text_ and is only drawn at the caret; onChange is not called
// until input() brings the final text.
void TextField::compose(const std::string& text) {
  composition_ = typeable(text, options_.maxCharacters);
  redraw();
}

bool TextField::key(const KeyEvent& event) {
  if (event.phase != "down") return event.name != "back";  // a release is the down's
  const std::string& k = event.name;
  const auto [from, to] = selection();
  const bool selected = from != to;
  // Without shift the anchor follows and the selection collapses; with shift it stays and the
  // selection grows or shrinks.
  const auto move = [&](std::size_t at) {
    caret_ = at;
    if (!event.shift) anchor_ = at;
    redraw();
  };
  if (k == "backspace" || k == "delete") {
    // With nothing selected, the anchor moves over one neighbouring character, so both cases
    // become the removal of a selection. At the text's edge that selection is empty and nothing is
    // removed.
    if (!selected) {
      if (k == "backspace")
        anchor_ = previous(text_, caret_);
      else
        anchor_ = next(text_, caret_);
    }
    replaceSelection("");
    changed();
  } else if (k == "left") {
    // A plain arrow first collapses a selection to its edge: with 2 to 5 selected, left goes to 2
    // and right to 5.
    move(selected && !event.shift ? from : previous(text_, caret_));
  } else if (k == "right") {
    move(selected && !event.shift ? to : next(text_, caret_));
  } else if (k == "home" || k == "up") {
    move(0);
  } else if (k == "end" || k == "down") {
    move(text_.size());
  } else if (k == "return" || k == "enter" || k == "keypadenter") {
    // A copy: what it runs may close the field's sheet, and the field with it.
    if (auto submit = options_.onSubmit) submit();
  } else if (event.ctrl && k == "a") {
    select(0, text_.size());
  } else if (event.ctrl && (k == "c" || k == "x")) {
    // A password stays in its field.
    if (selected && !options_.password) {
      auto& board = clipboard();
      const std::string copied = text_.substr(from, to - from);
      // The cast to void gives both branches the same type, which the conditional needs.
      board.write ? board.write(copied) : void(board.kept = copied);
      if (k == "x") {
        replaceSelection("");
        changed();
      }
    }
  } else if (event.ctrl && k == "v") {
    auto& board = clipboard();
    // Goes through input(), so pasted text is filtered and limited too: "a", a line break and "b"
    // arrive as "ab".
    input(board.read ? board.read() : board.kept);
  } else {
    // Other keys type through the window system's text input, or are not the field's.
    return k != "back" && !event.ctrl;
  }
  // Must not touch the field, which onSubmit may have destroyed.
  return true;
}

// Measures only the text before the caret, so during a composition this is where the composition
// starts, not where the bar is drawn.
Rect TextField::caretArea() const {
  const Rect bounds = contentBounds();
  const double x = widthOf(shown(text_.substr(0, caret_))) - scroll_;
  return {bounds.x + kInset + x, bounds.y, 2, options_.height};
}

void TextField::setClipboard(std::function<std::string()> read,
                             std::function<void(const std::string&)> write) {
  clipboard().read = std::move(read);
  clipboard().write = std::move(write);
}

// One dot for each character keeps measured places in step with the text. Byte offsets into text_
// don't fit the result, so callers cut text_ first and pass the piece here.
std::string TextField::shown(const std::string& text) const {
  if (!options_.password) return text;
  std::string dots;
  for (std::size_t i = 0, n = characters(text); i < n; ++i) dots += "\u2022";
  return dots;
}

// Measures with a temporary Text in the label's own style, so the result matches what is drawn.
double TextField::widthOf(const std::string& text) const {
  if (text.empty()) return 0;
  return Text::create(text, label_->style())->width();
}

std::size_t TextField::caretAt(double x) const {
  // The boundary nearest to x: each one's place measured, fine for a line of a field.
  std::size_t best = 0;
  double bestDistance = std::abs(x);
  for (std::size_t at = next(text_, 0); at <= text_.size(); at = next(text_, at)) {
    const double distance = std::abs(widthOf(shown(text_.substr(0, at))) - x);
    // A tie keeps the earlier boundary. With boundaries at 0, 10 and 20 and x at 14, the distances
    // are 14, 4 and 6, so 10 wins.
    if (distance < bestDistance) best = at, bestDistance = distance;
    // next() stays at the end once there, so the loop condition alone would never stop it.
    if (at == text_.size()) break;
  }
  return best;
}

// Redraws first, so onChange finds the field already showing the new text.
void TextField::changed() {
  redraw();
  if (options_.onChange) options_.onChange(text_);
}

void TextField::redraw() {
  const bool focus = hasFocus();
  const std::string before = shown(text_.substr(0, caret_));
  const std::string composing = composition_;
  const std::string after = shown(text_.substr(caret_));
  label_->setText(before + composing + after);
  const double caretX = widthOf(before + composing);
  // Keep the caret within the visible part of the line.
  const double visible = options_.width - 2 * kInset - 2;
  // Scrolls only as far as needed. In a field 200 wide, `visible` is 182: a caret at 250 moves a
  // scroll of 0 to 68, and a caret then at 30 moves it to 30. The width must be at least 18, or
  // the lower bound would pass the upper.
  scroll_ = std::clamp(scroll_, std::max(0.0, caretX - visible), caretX);
  const double textY = (options_.height - label_->height()) / 2;
  label_->setPosition(kInset - scroll_, textY);
  caretBar_->setVisible(focus);
  caretBar_->setPosition(kInset - scroll_ + caretX, 7);
  underline_->setVisible(!composing.empty());
  const double composeX = widthOf(before);
  underline_->setPosition(kInset - scroll_ + composeX, options_.height - 8);
  // The composition is drawn just before the caret bar, so its underline runs from the end of
  // `before` to the caret.
  underline_->setSize(caretX - composeX, 1);
  const auto [from, to] = selection();
  selectionBox_->setVisible(focus && from != to);
  const double fromX = widthOf(shown(text_.substr(0, from)));
  selectionBox_->setPosition(kInset - scroll_ + fromX, 6);
  selectionBox_->setSize(widthOf(shown(text_.substr(0, to))) - fromX, options_.height - 12);
  placeholder_->setVisible(text_.empty() && composing.empty());
  box_->setStroke(focus ? kBlue : Color::rgb(0.7, 0.72, 0.75), focus ? 2 : 1);
}

}  // namespace platform
