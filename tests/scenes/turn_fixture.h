// A signed-in player (id "1") in a game session, for the screens of a turn:
// the screens a turn leads to are stand-ins that record what they were opened with, and helpers
// read the screen's parts by name.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/widgets.h"
#include "test_game.h"

namespace turntest {

using nlohmann::json;

// Records the parameters of every entry.
class Recorder : public platform::Scene {
 public:
  explicit Recorder(std::vector<platform::SceneParams>* entries) : entries_(entries) {}
  void show(platform::Phase phase, const platform::SceneParams& params) override {
    if (phase == platform::Phase::Will) entries_->push_back(params);
  }

 private:
  std::vector<platform::SceneParams>* entries_;
};

class TurnGame {
 public:
  // `standIns`: the screens a turn leads to, recorded rather than run; `scale`: the frames'.
  explicit TurnGame(std::vector<std::string> standIns = {"scene_menu", "scene_draw", "scene_alert",
                                                         "scene_sharemenu"},
                    int scale = 2)
      : game(true, scale) {
    for (const auto& name : standIns) {
      auto* entries = &entered[name];
      game.engine().scenes().add(name, [entries] { return std::make_unique<Recorder>(entries); });
    }
    game.signedIn();
    globals.insession = "31";
    globals.iam = 2;
    globals.playingwith = "Bea";
    globals.chosentopic = "4";
    globals.opponentpic = "uploads/7/me.jpg";
    globals.opponentid = "7";
  }

  // Every visible object of that name, back to front.
  std::vector<platform::DisplayObject*> named(const std::string& name) {
    std::vector<platform::DisplayObject*> found;
    collect(game.engine().stage().root(), name, found, false);
    return found;
  }
  // Every object of that name, shown or hidden, back to front.
  std::vector<platform::DisplayObject*> namedAll(const std::string& name) {
    std::vector<platform::DisplayObject*> found;
    collect(game.engine().stage().root(), name, found, true);
    return found;
  }
  // The labels or texts of those objects, in the same order.
  std::vector<std::string> shownBy(const std::string& name) {
    std::vector<std::string> texts;
    for (auto* object : named(name)) {
      if (auto* button = dynamic_cast<platform::Button*>(object))
        texts.push_back(button->label());
      else if (auto* text = dynamic_cast<platform::Text*>(object))
        texts.push_back(text->text());
    }
    return texts;
  }

  std::vector<platform::RecordedRequest> posts(const std::string& part) const {
    std::vector<platform::RecordedRequest> found;
    for (const auto& request : game.made(part))
      if (request.method == "POST") found.push_back(request);
    return found;
  }

  TestGame game;
  std::map<std::string, std::vector<platform::SceneParams>> entered;

 private:
  static void collect(platform::DisplayObject& object, const std::string& name,
                      std::vector<platform::DisplayObject*>& found, bool hidden) {
    if (!hidden && !object.visible()) return;
    if (object.name() == name) found.push_back(&object);
    if (auto* group = dynamic_cast<platform::Group*>(&object))
      for (const auto& child : group->children()) collect(*child, name, found, hidden);
  }
};

}  // namespace turntest
