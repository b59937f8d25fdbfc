// A signed-in player (id "1") on the main menu, with helpers to answer the menu's requests and
// read its sessions list.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/widgets.h"
#include "test_game.h"

namespace menutest {

using nlohmann::json;

// A screen the menu can move to in tests; it records that it was entered.
class Blank : public platform::Scene {};

inline json player(const std::string& id, const std::string& name,
                   const std::string& image = "uploads/test/nophoto.jpg") {
  return {{"id", id}, {"name", name}, {"image", image}};
}

// A session of player "1" with `other`, the player in seat `iam`.
inline json session(const std::string& id, const std::string& status, int iam,
                    const json& other = player("7", "Bea"), const std::string& category = "4",
                    const std::string& categoryName = "Film stars") {
  const json me = player("1", "Al");
  const json& p1 = iam == 1 ? me : other;
  const json& p2 = iam == 1 ? other : me;
  return {{"id", id},
          {"status", status},
          {"player1_id", p1["id"]},
          {"player2_id", p2["id"]},
          {"player1", p1},
          {"player2", p2},
          {"category", {{"id", category}, {"name", categoryName}}},
          {"started", "1"}};
}

class MenuGame {
 public:
  MenuGame() {
    for (const char* name : {"scene_other", "scene_game", "scene_guess", "scene_topic",
                             "scene_settings", "scene_sharemenu"})
      game.engine().scenes().add(name, [] { return std::make_unique<Blank>(); });
    game.signedIn();
    game.goTo("scene_menu");
  }

  // The check passes; the alerts and inventory requests are answered empty.
  void passCheck() {
    checkOnly();
    game.reply("gamesessions/alerts/1", 200, {{"items", json::array()}});
    game.reply("inventories/player/1", 200, {{"items", json::array()}});
  }
  void checkOnly() { game.reply("checkconnection", 200, json::object()); }
  void replySessions(const std::vector<json>& items) {
    game.reply("gamesessions/fetch/1", 200, {{"items", json(items)}});
  }
  // A first showing that ends with `items` listed.
  void listed(const std::vector<json>& items) {
    passCheck();
    replySessions(items);
  }
  void leaveAndReturn() {
    game.goTo("scene_other");
    game.goTo("scene_menu");
  }

  platform::TableView* list() {
    return dynamic_cast<platform::TableView*>(named(game.engine().stage().root(), "sessions"));
  }
  // The text of the coin or bomb counter.
  std::string counter(const char* name) {
    auto* text = dynamic_cast<platform::Text*>(named(game.engine().stage().root(), name));
    return text ? text->text() : "(none)";
  }
  std::vector<std::string> rows() {
    std::vector<std::string> texts;
    if (auto* table = list())
      for (std::size_t i = 0; i < table->rowCount(); ++i)
        texts.push_back(table->row(i).fields.at("linetext"));
    return texts;
  }
  bool hasThumbnail(std::size_t row) {
    for (const auto& child : list()->rowView(row).children())
      if (child->name() == "thumbnail") return true;
    return false;
  }
  std::size_t fetches() const { return game.made("gamesessions/fetch/1").size(); }
  bool newGameShows() const { return game.shows("New Game"); }

  TestGame game;

 private:
  static platform::DisplayObject* named(const platform::Group& group, const std::string& name) {
    for (const auto& child : group.children()) {
      if (child->name() == name) return child.get();
      if (auto* inner = dynamic_cast<const platform::Group*>(child.get()))
        if (auto* found = named(*inner, name)) return found;
    }
    return nullptr;
  }
};

}  // namespace menutest
