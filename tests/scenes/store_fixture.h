// The coin shop over the menu (the real one) or over stand-ins for the topic screen and the
// canvas, which open it as those screens do and record what it tells them when it closes; or over
// the real topic screen and canvas.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "draw_fixture.h"
#include "menu_fixture.h"
#include "platform/scene.h"
#include "platform/widgets.h"
#include "scenes/furniture.h"
#include "scenes/shop_parent.h"

namespace storetest {

using nlohmann::json;

// A screen beneath the shop: records the shop's calls, in order.
class Beneath : public platform::Scene, public ShopParent {
 public:
  void restoreDisplay() override { calls.push_back("restoreDisplay"); }
  void setBombCounter(int n) override { calls.push_back("setBombCounter " + std::to_string(n)); }
  void setCoinCounter(int n) override { calls.push_back("setCoinCounter " + std::to_string(n)); }
  void reloadColors() override { calls.push_back("reloadColors"); }
  void reloadQuestions() override { calls.push_back("reloadQuestions"); }
  bool backPressed() override {
    calls.push_back("backPressed");
    return true;
  }
  std::vector<std::string> calls;
};

// Opens the shop on its topics page, as "Get More Topics" does.
class TopicStandIn final : public Beneath {
  void create(platform::Group& view, const platform::SceneParams&) override {
    furniture::gameButton(view, {.label = "Get More Topics", .y = 300, .onRelease = [this] {
                                   if (globals.showingshop != 0) return;
                                   globals.showingquestions = 1;
                                   scenes().showOverlay("scene_store");
                                 }});
  }
};

// Says it is drawing while shown, and opens the shop from "More Colors".
class CanvasStandIn final : public Beneath {
  void create(platform::Group& view, const platform::SceneParams&) override {
    furniture::gameButton(view, {.label = "More Colors", .y = 300, .onRelease = [this] {
                                   scenes().showOverlay("scene_store");
                                 }});
  }
  void show(platform::Phase, const platform::SceneParams&) override { globals.drawing = 1; }
  void hide(platform::Phase) override { globals.drawing = 0; }
};

inline json entry(const char* name, const std::string& value) {
  return {{"item", {{"name", name}}}, {"value", value}};
}
// The server's answer to one inventory update: the amount it now holds.
inline json update(int item, const std::string& value) {
  return {{"error", false}, {"items", {{"item_id", std::to_string(item)}, {"value", value}}}};
}
inline json refused(const char* why) {
  return {{"error", true}, {"message", why}};
}
inline json purchases(const std::vector<long long>& items) {
  json records = json::array();
  for (long long item : items) records.push_back({{"item_id", item}, {"cost", "500"}});
  return {{"error", false}, {"items", records}};
}

// Drives the coin shop over whatever screen `Base` (a fixture with a `game`) puts beneath it.
template <class Base>
struct WithShop : Base {
  using Base::Base;

  platform::SceneManager& scenes() { return this->game.engine().scenes(); }
  bool shopOpen() { return scenes().overlayOpen(); }
  platform::Scene* shop() { return scenes().overlay(); }

  // Opens the shop from the screen shown (the menu's "SHOP" or a stand-in's button) and lets it
  // come to rest; `records` answers its purchases request (none: left open).
  void openShop(const char* button = "SHOP",
                const std::optional<std::vector<long long>>& records = std::vector<long long>{}) {
    ASSERT_TRUE(this->game.tap(button));
    ASSERT_TRUE(shopOpen());
    if (records) this->game.reply("purchases/player/1", 200, purchases(*records));
    this->game.advance(platform::SceneManager::overlayInMs + 50);  // the last frame included
  }
  // A price button touched, then "OK, Buy now".
  void buy(const std::string& price) {
    ASSERT_TRUE(this->game.tap(price));
    ASSERT_TRUE(this->game.tap("OK, Buy now"));
  }
  void settleSlides() { this->game.advance(platform::SceneManager::overlayOutMs + 50); }

  // The shop's rows, top to bottom.
  std::vector<std::string> rows() {
    std::vector<std::string> texts;
    auto* list = dynamic_cast<platform::TableView*>(this->game.app().ui().findNamed("storelist"));
    if (list)
      for (std::size_t i = 0; i < list->rowCount(); ++i)
        texts.push_back(list->row(i).fields.at("linetext"));
    return texts;
  }
  // Which of the shop's three panels shows.
  std::string panel() {
    for (const char* name : {"store1group", "store2group", "store3group"})
      if (this->game.app().ui().findNamed(name)) return name;
    return "none";
  }
  // The inventory updates sent, as their paths after the API base address.
  std::vector<std::string> updates() {
    std::vector<std::string> paths;
    for (const auto& request : this->game.made("api/v1/inventories/1/"))
      paths.push_back(request.url.substr(request.url.find("inventories/")));
    return paths;
  }
  int clicks() {
    int n = 0;
    for (const auto& sound : this->game.soundsPlayed()) n += sound == "clickSound";
    return n;
  }
};

// A signed-in player (id "1") on the menu, whose inventory reply gave `coins` and `bombs`.
struct StoreGame : WithShop<menutest::MenuGame> {
  explicit StoreGame(const std::string& coins = "150", const std::string& bombs = "3",
                     const std::string& paint = "0") {
    game.engine().scenes().add("scene_topic", [] { return std::make_unique<TopicStandIn>(); });
    game.engine().scenes().add("scene_draw", [] { return std::make_unique<CanvasStandIn>(); });
    checkOnly();
    game.reply("gamesessions/alerts/1", 200, {{"items", json::array()}});
    game.reply("inventories/player/1", 200,
               {{"items", {entry("coins", coins), entry("bombs", bombs), entry("paint", paint)}}});
    replySessions({});
  }
};

// The game's own topic screen and canvas beneath the shop, for a player in a game with Bea who
// holds `coins` and 3 bombs; the screens they lead to are stand-ins.
struct RealScreensGame : WithShop<drawtest::Draw> {
  explicit RealScreensGame(int coins) : WithShop(true) {
    globals.coincount = coins;
    globals.bombcount = 3;
  }

  // The topics the topic screen lists, top to bottom.
  std::vector<std::string> topics() {
    std::vector<std::string> names;
    auto* list = dynamic_cast<platform::TableView*>(game.app().ui().findNamed("topics"));
    if (list)
      for (std::size_t i = 0; i < list->rowCount(); ++i)
        names.push_back(list->row(i).fields.at("linetext"));
    return names;
  }
};

}  // namespace storetest
