// A sheet's card, rebuilt whole on every change: it holds a handful of objects.
#include "facebook_sheet.h"

#include <algorithm>

namespace platform {

namespace {

// Draws a modal card and keeps what it shows as plain state: title, purpose, message, choices,
// retry, picture and text fields. The show calls replace that state and end in one draw, which
// empties the view and lays everything out again from top to bottom. A picture that comes later
// changes its own part and draws the rest as it stood. Only the text fields outlive a redraw as
// objects, which is how typed text is kept. Handlers may destroy the sheet, so they are run from
// copies.
constexpr double kCardWidth = 280;
constexpr double kPadding = 18;
constexpr double kButtonHeight = 40;
constexpr double kFieldHeight = 36;
constexpr double kPictureSize = 120;
constexpr double kGap = 8;
constexpr int kMostChoices = 7;  // what fits the card above "Cancel"
constexpr Color kBlue = Color::rgb(0.094, 0.467, 0.949);
constexpr Color kGrey = Color::rgb(0.38, 0.4, 0.43);
// Places the card in the middle across; x positions are counted from here, and only the height
// moves the card later.
constexpr double kLeft = (kContentWidth - kCardWidth) / 2;

}  // namespace

FacebookSheet::FacebookSheet(Stage& stage, std::string title, std::string purpose)
    : stage_(stage),
      title_(std::move(title)),
      purpose_(std::move(purpose)),
      view_(Group::create()) {
  view_->setName("facebook sheet");
  stage_.top().insert(view_);
}

// The stage's top layer was given the view too, so dropping the member alone need not take the
// card off the screen.
FacebookSheet::~FacebookSheet() {
  view_->removeSelf();
}

void FacebookSheet::showMessage(const std::string& message, std::function<void()> retry) {
  // Leaving a form drops its fields and the text in them; a later form starts with new ones.
  fields_.clear();
  rebuild(message, {}, std::move(retry));
}

void FacebookSheet::showChoices(const std::vector<Choice>& choices, const std::string& message) {
  fields_.clear();
  rebuild(message, choices, {});
}

void FacebookSheet::showForm(const std::vector<Field>& fields, const std::vector<Choice>& choices,
                             const std::string& message) {
  // Only the number of fields is compared, not their placeholders. A different form with the same
  // count gets new fields only after showMessage or showChoices has cleared the old ones.
  if (fields_.size() != fields.size()) {
    fields_.clear();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const bool last = i + 1 == fields.size();
      fields_.push_back(TextField::create({.width = kCardWidth - 2 * kPadding,
                                           .height = kFieldHeight,
                                           .placeholder = fields[i].placeholder,
                                           .password = fields[i].password,
                                           .maxCharacters = 256,
                                           .name = fields[i].placeholder,
                                           .onSubmit = [this, i, last] {
                                             // With two fields, Return in field 0 moves to field
                                             // 1, and Return in field 1 runs the first choice as
                                             // it is at that moment.
                                             if (!last) return fields_[i + 1]->focus();
                                             // A copy: signing in closes the sheet.
                                             if (auto tap =
                                                     choices_.empty() ? nullptr : choices_[0].onTap)
                                               tap();
                                           }}));
    }
  }
  rebuild(message, choices, {});
  // Focus comes after the rebuild, since drawing takes the fields out of the view and puts them
  // back. When none is empty, the last one gets it.
  for (const auto& field : fields_) {
    if (field->text().empty()) return field->focus();
  }
  if (!fields_.empty()) fields_.back()->focus();
}

// An index with no field gives the same empty text as a field left blank.
std::string FacebookSheet::fieldText(std::size_t index) const {
  return index < fields_.size() ? fields_[index]->text() : "";
}

// Does nothing until showForm has made the field, so prefilling comes after it.
void FacebookSheet::setFieldText(std::size_t index, const std::string& text) {
  if (index < fields_.size()) fields_[index]->setText(text);
}

// The picture stays for later messages and choices as well, as they don't reset it.
void FacebookSheet::showPicture(const std::filesystem::path& file) {
  picture_ = file;
  draw();
}

void FacebookSheet::rebuild(const std::string& message, const std::vector<Choice>& choices,
                            std::function<void()> retry) {
  message_ = message;
  choices_ = choices;
  retry_ = std::move(retry);
  draw();
}

void FacebookSheet::draw() {
  view_->removeAll();
  // Dims the game and takes every touch that misses the card: the sheet is modal.
  auto shade = view_->insert(RectShape::create(0, 0, kContentWidth, kContentHeight));
  shade->setFillColor(Color::rgb(0, 0, 0, 0.45));
  shade->addTouchListener([](const TouchEvent&) { return true; });
  // Height 0 for now: it is known only once the content has been laid out. Inserting the card
  // first keeps it behind the content.
  auto card = view_->insert(RectShape::create(kLeft, 0, kCardWidth, 0));
  card->setFillColor(Color::white());
  card->setCornerRadius(10);
  card->addTouchListener([](const TouchEvent&) { return true; });

  auto content = view_->insert(Group::create());
  const double textWidth = kCardWidth - 2 * kPadding;
  // The running height of the content, counted from the card's top edge; each part is placed at y
  // and then pushes it down.
  double y = kPadding;
  auto addText = [&](const std::string& text, double size, Color color, bool bold) {
    auto label = Text::create(text, {.font = bold ? "bold system" : "system",
                                     .size = size,
                                     .color = color,
                                     .wrapWidth = textWidth,
                                     .align = Align::Center});
    label->setPosition(kLeft + kPadding, y);
    content->insert(label);
    y += label->height() + kGap;
  };
  addText(title_, 18, Color::rgb(0.11, 0.12, 0.13), true);
  addText(purpose_, 12, kGrey, false);
  y += kGap;
  if (picture_) {
    auto picture = Image::fromPath(*picture_, kPictureSize, kPictureSize);
    picture->setPosition((kContentWidth - kPictureSize) / 2, y);
    picture->setName("sheet picture");
    content->insert(picture);
    // A picture moves what follows down by 120 + 2 * 8 = 136.
    y += kPictureSize + 2 * kGap;
  }
  if (!message_.empty()) {
    addText(message_, 14, Color::rgb(0.2, 0.2, 0.2), false);
    y += kGap;
  }
  for (const auto& field : fields_) {
    field->setPosition(kLeft + kPadding, y);
    content->insert(field);
    y += kFieldHeight + kGap;
  }
  if (!fields_.empty()) y += kGap;
  // Nine choices give seven buttons; the other two are not drawn.
  const std::size_t shown = std::min<std::size_t>(choices_.size(), kMostChoices);
  for (std::size_t i = 0; i < shown; ++i)
    y += button(*content, choices_[i].label, y, choices_[i].primary, choices_[i].onTap)->height() +
         kGap;
  if (retry_) y += button(*content, "Retry", y, true, retry_)->height() + kGap;
  y += button(*content, "Cancel", y, false, [this] {
         // The callback is looked up at the tap, so onCancel may be set after drawing. It is
         // copied first because cancelling may destroy the sheet and the member with it.
         if (auto cancel = cancel_) cancel();
       })->height();
  y += kPadding - kGap;

  // Centres the card, but one taller than the screen starts at 0 so that its title stays visible.
  const double top = std::max(0.0, (kContentHeight - y) / 2);
  card->setPosition(kLeft, top);
  card->setSize(kCardWidth, y);
  content->setPosition(0, top);
}

std::shared_ptr<DisplayObject> FacebookSheet::button(Group& into, const std::string& label,
                                                     double y, bool primary,
                                                     std::function<void()> onTap) {
  auto area =
      into.insert(RectShape::create(kLeft + kPadding, y, kCardWidth - 2 * kPadding, kButtonHeight));
  area->setCornerRadius(6);
  if (primary) {
    area->setFillColor(kBlue);
  } else {
    area->setFillColor(Color::rgb(0.9, 0.91, 0.92));
  }
  area->setName(label);
  // The handler may close the sheet; the listener holds its own copy of what it runs.
  area->addTouchListener([onTap = std::move(onTap)](const TouchEvent& e) {
    // A finger that slides off the button before lifting does not tap it.
    const bool inside = e.target && e.target->contentBounds().contains({e.x, e.y});
    if (e.phase == TouchPhase::Ended && inside && onTap) onTap();
    return true;
  });
  auto text = Text::create(label, {.font = "system",
                                   .size = 15,
                                   .color = primary ? Color::white() : Color::rgb(0.2, 0.2, 0.2),
                                   .wrapWidth = kCardWidth - 2 * kPadding - 8,
                                   .align = Align::Center});
  // Centres the label: one 20 high starts (40 - 20) / 2 = 10 below the button's top.
  text->setPosition(kLeft + kPadding + 4, y + (kButtonHeight - text->height()) / 2);
  into.insert(text);
  return area;
}

}  // namespace platform
