// For the settings, information and first-run terms tests: stand-ins for the screens they lead
// to, and the native text boxes on the stage's top layer.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene.h"
#include "platform/widgets.h"
#include "test_game.h"

namespace info_test {

// The menu and the share menu as empty screens, so a move there shows only where it went.
inline void stubScenes(TestGame& game, std::initializer_list<const char*> names = {
                                           "scene_menu", "scene_sharemenu"}) {
  for (const char* name : names)
    game.engine().scenes().add(name, [] { return std::make_unique<platform::Scene>(); });
}

inline std::vector<platform::TextBox*> textBoxes(TestGame& game) {
  std::vector<platform::TextBox*> boxes;
  for (const auto& child : game.engine().stage().top().children())
    if (auto* box = dynamic_cast<platform::TextBox*>(child.get())) boxes.push_back(box);
  return boxes;
}

// The `linetext` of each row of the current screen's list of entries, in order.
inline std::vector<std::string> entryTexts(TestGame& game) {
  std::vector<std::string> texts;
  for (const auto& child : game.engine().scenes().current()->view().children())
    if (auto* list = dynamic_cast<platform::TableView*>(child.get()))
      for (std::size_t i = 0; i < list->rowCount(); ++i)
        texts.push_back(list->row(i).fields.at("linetext"));
  return texts;
}

// The corner buttons are pictures without labels: tapped at their centres.
inline void tapMenuButton(TestGame& game) {
  game.app().tapAt(23, 21);
}
inline void tapShareButton(TestGame& game) {
  game.app().tapAt(294, 24);
}

}  // namespace info_test
