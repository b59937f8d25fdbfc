// A bad game server, one request at a time: the faults a server, or anything between it and the
// game, can hand to one open request of the real game on the headless backend, and a player who
// walks the real screens to reach that request and to try again afterwards.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "globals.h"
#include "picture_bytes.h"
#include "platform/ui_tree.h"
#include "platform/widgets.h"
#include "scenes/scene_names.h"
#include "storage/storage.h"
#include "test_game.h"

namespace badserver {

using nlohmann::json;

// What a request fetches: a JSON reply of the game server, or a picture file.
enum class Kind { Json, Picture };

// One thing a bad server does to one request: answers it badly, never answers, or drops the
// connection part-way through the reply.
struct Fault {
  enum class Does { Reply, Stall, Drop };
  const char* name;
  Does does = Does::Reply;
  int status = 200;
  // The body sent, made from the body a good server would send.
  std::function<std::string(const std::string& good)> body = {};

  bool replied() const { return does == Does::Reply; }
};

inline std::string htmlError() {
  return "<html><head><title>500 Internal Server Error</title></head><body><h1>Internal Server "
         "Error</h1></body></html>";
}

// Every string in `value` (keys excepted) replaced by what `change` makes of it with its key.
inline void replaceTexts(json& value, const std::function<void(const std::string&, json&)>& change,
                         const std::string& key = "") {
  if (value.is_string()) return change(key, value);
  if (value.is_object())
    for (auto& [name, field] : value.items()) replaceTexts(field, change, name);
  if (value.is_array())
    for (auto& entry : value) replaceTexts(entry, change, key);
}

inline std::string transformed(const std::string& good,
                               const std::function<void(const std::string&, json&)>& change) {
  json reply = json::parse(good);
  replaceTexts(reply, change);
  return reply.dump();
}

// Texts a screen lays out: a name, a celebrity, a topic, a link.
inline bool isShownText(const std::string& key) {
  return key == "name" || key == "value" || key == "link" || key == "first_name";
}

inline std::vector<Fault> jsonFaults() {
  using Does = Fault::Does;
  return {
      {"not_JSON", Does::Reply, 200,
       [](const std::string&) {
         return std::string("<html><body>Please sign in to this network</body></html>");
       }},
      {"items_missing", Does::Reply, 200,
       [](const std::string& good) {
         json reply = json::parse(good);
         reply.erase("items");
         return reply.dump();
       }},
      {"a_list_for_the_object", Does::Reply, 200,
       [](const std::string& good) { return "[" + good + "]"; }},
      {"numbers_for_texts", Does::Reply, 200,
       [](const std::string& good) {
         return transformed(good, [](const std::string&, json& text) { text = 1.5; });
       }},
      {"huge_text", Does::Reply, 200,
       [](const std::string& good) {
         return transformed(good, [](const std::string& key, json& text) {
           if (isShownText(key)) text = std::string(200'000, 'W');
         });
       }},
      {"HTML_500", Does::Reply, 500, [](const std::string&) { return htmlError(); }},
      {"never_answered", Does::Stall},
      {"dropped_mid_reply", Does::Drop},
  };
}

inline std::vector<Fault> pictureFaults() {
  using Does = Fault::Does;
  return {
      {"not_a_picture", Does::Reply, 200,
       [](const std::string&) { return std::string("<html><body>Not here</body></html>"); }},
      {"claims_30000_pixels_a_side", Does::Reply, 200,
       [](const std::string&) {
         return quillora::testing::claimingSize(quillora::testing::jpegBytes(32, 32), 30000, 30000);
       }},
      {"50_MB", Does::Reply, 200,
       [](const std::string&) {
         return quillora::testing::jpegBytes(32, 32) + std::string(50u << 20, '\0');
       }},
      {"HTML_500", Does::Reply, 500, [](const std::string&) { return htmlError(); }},
      {"never_answered", Does::Stall},
      {"dropped_mid_reply", Does::Drop},
  };
}

inline std::string goodPicture() {
  return quillora::testing::jpegBytes(32, 32);
}

// The player "1" of a launched game whose device holds a saved identity and a push token.
class World {
 public:
  World() {
    writeSaveData({{"player_id", "1"}, {"installid", "install-1"}, {"fbid", "1001"}});
    writeDeviceToken("device-1");
    game.launch();
  }

  // What the device keeps, as it is now.
  std::string localData() const {
    auto saved = readSaveData();
    return (saved ? saved->dump() : "(no savedata)") + " token " +
           readDeviceToken().value_or("(none)");
  }

  // Applies `fault` to the open request whose address ends in `path`. A request that is never
  // answered is given up by the client at its time-out, as the real one does.
  void inflict(const std::string& path, const Fault& fault, const std::string& good) {
    auto request = game.open(path);
    ASSERT_TRUE(request) << "no open request for " << path;
    ASSERT_TRUE(request->timeoutSeconds) << path << " would wait for ever";
    EXPECT_LE(*request->timeoutSeconds, 120) << path;
    EXPECT_TRUE(request->connectTimeoutSeconds) << path;
    switch (fault.does) {
      case Fault::Does::Reply:
        game.network().complete(request->id, fault.status, fault.body(good));
        break;
      case Fault::Does::Stall:
        game.advance(static_cast<platform::TimeMs>(*request->timeoutSeconds * 1000));
        game.network().fail(request->id);
        break;
      case Fault::Does::Drop:
        game.network().fail(request->id);
        break;
    }
    game.advance(0);
  }

  // The longest text on screen, in bytes.
  std::size_t longestText() { return longest(game.engine().stage().root()); }

  // --- Finding things on screen
  platform::DisplayObject* named(std::string_view name) {
    return platform::findByName(game.engine().stage(), name);
  }
  // The visible pictures showing `file`.
  std::size_t showing(const std::string& file) {
    return countPictures(game.engine().stage().root(), file);
  }
  std::vector<std::string> rows(const char* list) {
    std::vector<std::string> texts;
    if (auto* table = dynamic_cast<platform::TableView*>(named(list)))
      for (std::size_t i = 0; i < table->rowCount(); ++i)
        texts.push_back(table->row(i).fields.at("linetext"));
    return texts;
  }
  void tapCentre(platform::DisplayObject* object) {
    ASSERT_TRUE(object);
    const auto centre = object->contentBounds().center();
    game.app().tapAt(centre.x, centre.y);
    game.advance(0);
  }

  // --- The way a player goes
  // The menu's first showing, answered: `sessions` listed, `inventory` its entries.
  void menu(const std::vector<json>& sessions = {}, const std::vector<json>& inventory = {}) {
    game.signedIn();
    game.goTo(scene::menu);
    menuAnswered(sessions, inventory);
  }
  void menuAnswered(const std::vector<json>& sessions = {},
                    const std::vector<json>& inventory = {}) {
    game.reply("checkconnection", 200, json::object());
    game.reply("gamesessions/alerts/1", 200, {{"items", json::array()}});
    game.reply("inventories/player/1", 200, {{"items", json(inventory)}});
    if (game.open("gamesessions/fetch/1"))
      game.reply("gamesessions/fetch/1", 200, {{"items", json(sessions)}});
  }
  // The menu shown once more, by way of the settings; its requests are left open.
  void menuAgain() {
    ASSERT_TRUE(game.tapNamed("images/settingsButton.png"));
    ASSERT_EQ(game.currentScene(), scene::settings);
    game.app().key("back");
    ASSERT_EQ(game.currentScene(), scene::menu);
  }
  // The menu button at the top left of most screens.
  void toMenu() {
    ASSERT_TRUE(game.tapNamed("images/optionsButton.png"));
    ASSERT_EQ(game.currentScene(), scene::menu);
  }

  TestGame game{false};

 private:
  static std::size_t longest(const platform::DisplayObject& object) {
    if (!object.visible()) return 0;
    std::size_t most = platform::shownText(object).size();
    if (auto* group = dynamic_cast<const platform::Group*>(&object))
      for (const auto& child : group->children()) most = std::max(most, longest(*child));
    return most;
  }
  static std::size_t countPictures(const platform::DisplayObject& object, const std::string& file) {
    if (!object.visible()) return 0;
    std::size_t n = 0;
    if (auto* image = dynamic_cast<const platform::Image*>(&object)) n += image->fileName() == file;
    if (auto* group = dynamic_cast<const platform::Group*>(&object))
      for (const auto& child : group->children()) n += countPictures(*child, file);
    return n;
  }
};

// Records of the game server, as a good server sends them.
inline json person(const std::string& id, const std::string& name,
                   const std::string& image = "uploads/test/nophoto.jpg") {
  return {{"id", id}, {"name", name}, {"image", image}};
}

// A session of player "1" with Bea ("7"), the player in seat `iam`.
inline json session(const std::string& id, const std::string& status, int iam,
                    const std::string& beasImage = "uploads/test/nophoto.jpg") {
  const json me = person("1", "Al"), bea = person("7", "Bea", beasImage);
  return {{"id", id},
          {"status", status},
          {"player1_id", iam == 1 ? "1" : "7"},
          {"player2_id", iam == 1 ? "7" : "1"},
          {"player1", iam == 1 ? me : bea},
          {"player2", iam == 1 ? bea : me},
          {"category", {{"id", "4"}, {"name", "Film stars"}}}};
}

inline json entry(const char* name, const std::string& value) {
  return {{"item", {{"name", name}}}, {"value", value}};
}

}  // namespace badserver
