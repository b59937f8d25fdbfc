/*
 * Builds the display objects that screens have in common and inserts them into the group the
 * caller passes. Buttons carry their own release handlers, which play a sound and then change
 * scene or run the caller's action. Text is cut to a layout limit before it is measured or shown,
 * and the fitting functions measure on a probe text that is never inserted. List rows combine
 * these pieces, and their pictures may be added later, from a download callback or a timer. Fonts
 * and sounds come from `globals`, files, audio and timers from `services`, so both must be filled
 * in before use.
 */
#include "scenes/furniture.h"

#include "api/pictures.h"
#include "globals.h"
#include "platform/engine.h"
#include "play/clip.h"
#include "scenes/scene_names.h"
#include "services.h"
#include "storage/storage.h"

namespace furniture {

namespace {

void go(const std::string& scene) {
  playSound("clickSound");
  platform::engine().scenes().gotoScene(scene);
}

// The image file doubles as the button's name. The scene name is copied into the handler, which
// outlives this call.
std::shared_ptr<platform::Button> cornerButton(platform::Group& view, const std::string& file,
                                               double x, double width, double height,
                                               const std::string& scene) {
  platform::ButtonOptions options;
  options.x = x;
  options.y = 6;
  options.width = width;
  options.height = height;
  options.defaultFile = file;
  options.name = file;
  options.onRelease = [scene](const platform::TouchEvent&) { go(scene); };
  return view.insert(platform::Button::create(*services.files, std::move(options)));
}

// One line of `value` in the regular font at `size`, and its width.
double lineWidth(platform::Text& probe, const std::string& value, double size) {
  platform::TextStyle style;
  style.font = globals.font.regular;
  style.size = size;
  probe.setStyle(style);
  probe.setText(value);
  return probe.width();
}

}  // namespace

platform::Color ink() {
  return platform::Color::rgb(0.22, 0.18, 0.14);
}

std::shared_ptr<platform::Image> background(platform::Group& view) {
  return picture(view, "images/mainbg1.png", 0, 0, platform::kContentWidth,
                 platform::kContentHeight);
}

std::shared_ptr<platform::Button> menuButton(platform::Group& view) {
  return cornerButton(view, "images/optionsButton.png", 8, 29, 30, scene::menu);
}

// The x leaves 8 points free at the right edge, mirroring the menu button's 8 at the left.
std::shared_ptr<platform::Button> shareButton(platform::Group& view) {
  return cornerButton(view, "images/shareButton.png", platform::kContentWidth - 8 - 36, 36, 36,
                      scene::sharemenu);
}

std::shared_ptr<platform::Button> gameButton(platform::Group& view, GameButton options) {
  platform::ButtonOptions button;
  button.x = options.x;
  button.y = options.y;
  button.width = options.width;
  button.height = options.height;
  button.defaultFile = "images/gamebutton-off-s.png";
  button.overFile = "images/gamebutton-on-s.png";
  button.label = options.label;
  button.font = globals.font.regular;
  button.fontSize = options.fontSize;
  button.labelColor = platform::Color::white();
  button.name = options.label;
  // The action and the sound flag are moved or copied into the handler, as `options` is gone by
  // the time the button is released. An empty action is allowed: the button then only clicks.
  button.onRelease = [onRelease = std::move(options.onRelease),
                      sound = options.clickSound](const platform::TouchEvent&) {
    if (sound) playSound("clickSound");
    if (onRelease) onRelease();
  };
  return view.insert(platform::Button::create(*services.files, std::move(button)));
}

std::shared_ptr<platform::Image> picture(platform::Group& view, const std::string& file, double x,
                                         double y, double width, double height) {
  auto image =
      platform::Image::create(*services.files, file, platform::Folder::Resource, width, height);
  image->setPosition(x, y);
  return view.insert(image);
}

std::shared_ptr<platform::Text> text(platform::Group& view, const std::string& value,
                                     TextOptions options) {
  platform::TextStyle style;
  style.font = options.bold ? globals.font.bold : globals.font.regular;
  style.size = options.size;
  style.color = options.color.value_or(ink());
  style.wrapWidth = options.wrapWidth;
  style.align = options.align;
  auto label = platform::Text::create(play::clipped(value, play::kLayoutChars), style);
  label->setPosition(options.x, options.y);
  return view.insert(label);
}

// Tries one point less at a time. From 18 it measures 18 down to 13 and returns 12 unmeasured, so
// a result of 12 does not prove that the text fits; fittedLine measures again for that reason. A
// starting size of 12 or less comes back unchanged.
double fittingSize(const std::string& value, double width, double size) {
  auto probe = platform::Text::create("");
  const std::string text = play::clipped(value, play::kLayoutChars);
  for (; size > 12; --size)
    if (lineWidth(*probe, text, size) <= width) break;
  return size;
}

FittedLine fittedLine(const std::string& value, double width, double size,
                      const std::string& before, const std::string& after) {
  const std::string whole = play::clipped(value, play::kLayoutChars);
  // The size is chosen for the whole line, prefix and suffix included, and stays fixed while the
  // text is being cut.
  FittedLine line{before + whole + after, fittingSize(before + whole + after, width, size)};
  auto probe = platform::Text::create("");
  if (lineWidth(*probe, line.text, line.size) <= width) return line;
  // The most characters that fit, found by halving: a few layouts however long the text.
  std::size_t fits = 1, wide = whole.size();
  // `fits` is the longest length known to fit and `wide` one taken to be too long; each round
  // measures the middle and moves one of them. With 1 and 40 it tries 20; if that is too wide, 10
  // comes next. The starting 1 is never measured, so when `before` and `after` fill the width by
  // themselves, the line keeps one character and may still run over.
  while (wide - fits > 1) {
    const std::size_t chars = (fits + wide) / 2;
    if (lineWidth(*probe, before + play::clipped(whole, chars) + after, line.size) <= width)
      fits = chars;
    else
      wide = chars;
  }
  line.text = before + play::clipped(whole, fits) + after;
  return line;
}

std::shared_ptr<platform::Text> page(platform::Group& view, const std::string& title, double y,
                                     double size) {
  // The background goes in first, so that the buttons and the title lie above it.
  background(view);
  menuButton(view);
  shareButton(view);
  return text(view, title,
              {.y = y,
               .size = size,
               .wrapWidth = platform::kContentWidth,
               .align = platform::Align::Center});
}

// The text is centred on the space above the detail. Without a detail its centre is at 28 and it
// may be 52 points high; with one, the 17-point foot moves the centre to 19.5 and the limit to 35.
void listRow(platform::Group& rowView, const std::string& value, const std::string& detail) {
  constexpr double kTextWidth = 246, kDetailHeight = 17, kDetailSize = 13;
  // A detail takes the row's foot; the text keeps the rest.
  const double footer = detail.empty() ? 0 : kDetailHeight;
  auto label =
      text(rowView, value,
           {.x = 64, .y = (kListRowHeight - footer) / 2, .size = 18, .wrapWidth = kTextWidth});
  // The text starts at 18 and is laid out again at 17, 16 and so on until it is low enough. At 12
  // the loop stops, whatever the height.
  for (double size = 17; label->height() > kListRowHeight - 4 - footer && size >= 12; --size) {
    auto style = label->style();
    style.size = size;
    label->setStyle(style);
  }
  // The y given above is the middle of the text, so the anchor is what centres it, whichever size
  // the loop settled on.
  label->setAnchor(0, 0.5);
  if (!detail.empty()) {
    const FittedLine line = fittedLine(detail, kTextWidth, kDetailSize);
    auto faint = ink();
    faint.a = 0.65;
    auto shown =
        text(rowView, line.text,
             {.x = 64, .y = kListRowHeight - 2 - footer / 2, .size = line.size, .color = faint});
    shown->setAnchor(0, 0.5);
  }
  auto divider = rowView.insert(
      platform::RectShape::create(12, kListRowHeight - 1, platform::kContentWidth - 24, 1));
  auto line = ink();
  line.a = 0.15;
  divider->setFillColor(line);
}

namespace {

// Does nothing when the row already has a child of this name. The arrival callback and the timer
// can both get here for one row, and without the check the picture would be inserted twice.
void placeRowPicture(platform::Group& rowView, const std::string& file, const std::string& name) {
  for (const auto& child : rowView.children())
    if (child->name() == name) return;
  auto image = platform::Image::create(*services.files, file, platform::Folder::Temporary,
                                       kListPictureSize, kListPictureSize);
  image->setPosition(10, (kListRowHeight - kListPictureSize) / 2);
  image->setName(name);
  rowView.insert(image);
}

}  // namespace

void listRowPicture(platform::Group& rowView, const std::string& file, const std::string& name,
                    int retryMs) {
  if (fileExists(file)) return placeRowPicture(rowView, file, name);
  // Only a weak reference is held, so a pending download or timer does not keep a discarded row
  // alive. shared_from_this() requires the row to be owned by a shared_ptr already.
  auto weak = std::weak_ptr<platform::Group>(
      std::static_pointer_cast<platform::Group>(rowView.shared_from_this()));
  auto look = [weak, file, name] {
    auto later = weak.lock();
    // A row can still be held somewhere after leaving the screen, hence the parent check. The file
    // is checked even after an arrival, because the response may report a failure.
    if (later && later->parent() && fileExists(file)) placeRowPicture(*later, file, name);
  };
  // On its way: shown the moment it is on disk. The one later look stays for a picture that was
  // not asked for here, or whose download failed.
  api::whenPictureArrives(file, [look](const platform::Response&) { look(); });
  services.timers->after(retryMs, look);
}

// An unknown key or a missing audio service means silence, not an error, so callers need not check
// first.
void playSound(const std::string& key) {
  auto sound = globals.soundTable.find(key);
  if (services.audio && sound != globals.soundTable.end()) services.audio->play(sound->second);
}

}  // namespace furniture
