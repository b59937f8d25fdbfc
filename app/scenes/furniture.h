// The pieces most screens share: the paper background, the menu and share buttons in the top
// corners, the standard game button, texts in the game's fonts, and the button sounds.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/display.h"
#include "platform/widgets.h"

namespace furniture {

// The ink colour of texts on the paper background.
platform::Color ink();

// images/mainbg1.png over the whole content area.
std::shared_ptr<platform::Image> background(platform::Group& view);
// images/optionsButton.png at the top left: click sound, then scene_menu.
std::shared_ptr<platform::Button> menuButton(platform::Group& view);
// images/shareButton.png at the top right: click sound, then scene_sharemenu.
std::shared_ptr<platform::Button> shareButton(platform::Group& view);

// The usual page: the background, the menu and share buttons, and a title centred across the
// screen at `y`, `size` points. Returns the title.
std::shared_ptr<platform::Text> page(platform::Group& view, const std::string& title, double y,
                                     double size);

// The standard game button (images/gamebutton-off-s.png, pressed images/gamebutton-on-s.png)
// with a white label in the regular font. `onRelease` runs after the click sound.
struct GameButton {
  std::string label;
  double x = 80, y = 0, width = 160, height = 44;
  double fontSize = 18;
  std::function<void()> onRelease;
  bool clickSound = true;
};
std::shared_ptr<platform::Button> gameButton(platform::Group& view, GameButton options);

// A picture from the resource folder scaled to a rectangle.
std::shared_ptr<platform::Image> picture(platform::Group& view, const std::string& file, double x,
                                         double y, double width, double height);

// A text in the regular font. With a wrap width it wraps and aligns inside it. Texts past
// play::kLayoutChars are cut; names and topics from the server are cut shorter by the caller.
struct TextOptions {
  double x = 0, y = 0, size = 18;
  std::optional<double> wrapWidth = std::nullopt;
  platform::Align align = platform::Align::Left;
  std::optional<platform::Color> color = std::nullopt;  // none: ink
  bool bold = false;
};
std::shared_ptr<platform::Text> text(platform::Group& view, const std::string& value,
                                     TextOptions options);

// The largest size from `size` down to 12 points at which `value` fits `width` on one line in
// the regular font: long names from the server are set smaller rather than run off the screen.
double fittingSize(const std::string& value, double width, double size);
// before + value + after set the same way, and when even 12 points is too wide, `value` cut
// with an ellipsis until the line fits.
struct FittedLine {
  std::string text;
  double size = 12;
};
FittedLine fittedLine(const std::string& value, double width, double size,
                      const std::string& before = "", const std::string& after = "");

// A row of a player list, 56 points high: its text from x = 64, set smaller (down to 12 points)
// while a long name would take more than two lines, and a faint divider at its foot. A `detail`
// (which topic a game is) goes on a line of its own under the text, smaller and fainter.
constexpr double kListRowHeight = 56, kListPictureSize = 45;
void listRow(platform::Group& rowView, const std::string& text, const std::string& detail = "");
// The row's picture, a downloaded `file` in the temporary folder, at its left and named `name`.
// The download may still be on its way: the picture shows the moment it is on disk, and one more
// look after `retryMs` finds one that came some other way (rows are rebuilt at every showing, so
// a look for a row that is gone does nothing).
void listRowPicture(platform::Group& rowView, const std::string& file, const std::string& name,
                    int retryMs);

// Plays one of the sounds of the session state's soundTable ("clickSound", "alertSound", ...).
void playSound(const std::string& key);

}  // namespace furniture
