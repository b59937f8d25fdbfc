// What the settings, information and first-run terms screens share: the title, the list of
// entries, the native text box, and the text page itself.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/scene.h"
#include "platform/widgets.h"

namespace info {

// A screen title in the regular font at 20 points, centred across the top.
std::shared_ptr<platform::Text> title(platform::Group& view, const std::string& text);

struct Entry {
  std::string id;
  std::string linetext;
  std::string scene = {};  // where the entry leads
};

// The list of entries under the title: 300 x 200, not scrolling, rows 56 high. `onTouch` gets a
// row's id on the first touch of the row, without waiting for the release.
std::shared_ptr<platform::TableView> entryList(platform::Group& view,
                                               const std::vector<Entry>& entries,
                                               std::function<void(const std::string&)> onTouch);

// The read-only text box (280 x 240, system font at 19 points) in the middle of the screen, on the
// stage's top layer above everything the screen draws.
std::shared_ptr<platform::TextBox> openTextBox(const std::string& text);
// Removes the box if there is one.
void closeTextBox(std::shared_ptr<platform::TextBox>& box);

// What every settings and information page shares: its first load, the background, the corner
// buttons and the title, and the banner.
class InfoPage : public platform::Scene {
 public:
  explicit InfoPage(std::string title) : title_(std::move(title)) {}

  void onFirstLoad() override;
  void show(platform::Phase phase, const platform::SceneParams& params) override;
  void hide(platform::Phase phase) override;

 protected:
  // The background, the corner buttons and the title; the page adds its own part and then calls
  // banner::show, which must come last.
  void frame(platform::Group& view);

 private:
  std::string title_;
};

// The settings and about screens: a list of entries, each leading to its scene at the first touch
// and without a sound; the back key to the menu.
class EntryPage : public InfoPage {
 public:
  EntryPage(std::string title, std::vector<Entry> entries);

  void create(platform::Group& view, const platform::SceneParams& params) override;
  bool backPressed() override;

 private:
  std::vector<Entry> entries_;
};

// The terms, privacy and contact pages: "Back" to the settings, and the page's text in the text
// box while the page is fully shown.
class TextPage : public InfoPage {
 public:
  TextPage(std::string title, std::function<std::string()> text);

  void create(platform::Group& view, const platform::SceneParams& params) override;
  void show(platform::Phase phase, const platform::SceneParams& params) override;
  void hide(platform::Phase phase) override;
  bool backPressed() override;

 private:
  std::function<std::string()> text_;
  std::shared_ptr<platform::TextBox> box_;
};

}  // namespace info
