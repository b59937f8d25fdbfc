// Crafted replies against every screen that meets them: what a hostile server, or anyone the CA
// trusts in the middle, can send. No case may crash, hang, lose the saved identity, invent a
// figure or empty a list the player was looking at.
#include <fstream>

#include "menu_fixture.h"
#include "storage/storage.h"

using namespace menutest;

namespace {

std::string deepJson(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']');
}

std::string hugeText() {
  return json{{"items", std::string(5'000'000, 'x')}}.dump();
}

// The replies every screen's requests are tried with; each names what it is.
struct Crafted {
  const char* name;
  int status;
  std::string body;
};
std::vector<Crafted> crafted() {
  return {
      {"deep JSON", 200, deepJson(100'000)},
      {"deep object", 200, std::string(50'000, '{') + std::string(50'000, '}')},
      {"huge text", 200, hugeText()},
      {"items an object", 200, R"({"error": false, "items": {"id": "1"}})"},
      {"items a number", 200, R"({"error": false, "items": 7})"},
      {"HTML 500", 500, "<html><body>Internal Server Error</body></html>"},
      {"empty 200", 200, ""},
  };
}

std::string savedata() {
  return services.files->read("savedata", platform::Folder::Documents).value_or("(none)");
}

// A session whose every field has the wrong type.
json wrongTypes() {
  return {{"id", json::array({1, 2})},
          {"status", 1},
          {"player1_id", json::object()},
          {"player2_id", nullptr},
          {"player1", "Al"},
          {"player2", json::array()},
          {"category", 4}};
}

}  // namespace

TEST(BadReplies, SessionsListKeepsWhatWasShown) {
  for (const auto& c : crafted()) {
    SCOPED_TRACE(c.name);
    MenuGame m;
    m.listed({session("21", "1", 1)});
    m.game.advance(30000);
    m.game.replyText("gamesessions/fetch/1", c.status, c.body);
    EXPECT_EQ(m.rows(), std::vector<std::string>{"make Bea famous"});
    EXPECT_TRUE(m.newGameShows());
  }
}

// A list whose entries cannot be read lists none of them, and nothing else breaks.
TEST(BadReplies, SessionsOfTheWrongShapeAreSkipped) {
  MenuGame m;
  m.listed({wrongTypes(), session("21", "1", 1)});
  EXPECT_EQ(m.rows(), std::vector<std::string>{"make Bea famous"});
}

TEST(BadReplies, AHostileNameIsCutBeforeItIsLaidOut) {
  MenuGame m;
  m.listed({session("21", "1", 1, player("7", std::string(200'000, 'N')))});
  ASSERT_EQ(m.rows().size(), 1u);
  EXPECT_LT(m.rows()[0].size(), 80u);
  EXPECT_TRUE(m.game.shows("make ", true));
}

TEST(BadReplies, AlertsAndInventoryShowNothingAndInventNothing) {
  for (const auto& c : crafted()) {
    SCOPED_TRACE(c.name);
    MenuGame m;
    globals.coincount = 42;
    globals.bombcount = 3;
    m.checkOnly();
    m.game.replyText("gamesessions/alerts/1", c.status, c.body);
    m.game.replyText("inventories/player/1", c.status, c.body);
    EXPECT_FALSE(m.game.shows("Accept"));
    EXPECT_TRUE(globals.coincount == 42 || globals.coincount == 10);  // 10: a list without coins
    EXPECT_EQ(globals.bombcount, 3);
  }
}

TEST(BadReplies, SignInKeepsTheSavedIdentity) {
  auto cases = crafted();
  const json record = {{"id", "7"},           {"fbid", "1001"},        {"termsagreed", 1},
                       {"image", "u/me.jpg"}, {"installid", "inst-7"}, {"blobid", "blob-7"},
                       {"devicetoken", ""},   {"platform", 1}};
  auto with = [&](const char* key, const json& value) {
    json r = record;
    r[key] = value;
    return json{{"items", r}}.dump();
  };
  json noId = record;
  noId.erase("id");
  cases.push_back({"missing id", 200, json{{"items", noId}}.dump()});
  cases.push_back({"null ids", 200, with("id", nullptr)});
  cases.push_back({"empty fbid", 200, with("fbid", "")});
  cases.push_back({"player_id a list", 200, with("id", json::array({1, 2}))});
  cases.push_back({"installid an object", 200, with("installid", json::object())});
  cases.push_back(
      {"error true with a record", 200, json{{"error", true}, {"items", record}}.dump()});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestGame game;
    const std::string before = savedata();
    game.facebook().fireSession("login", "token-1");
    game.facebook().fireRequest(R"({"id": "1001", "first_name": "Al"})");
    game.replyText("players/findbyfb/1001", c.status, c.body);
    EXPECT_EQ(savedata(), before);
    EXPECT_EQ(globals.player_id, "");
    EXPECT_EQ(game.currentScene(), "scene_fblogin");
    game.advance(20000);  // a reply that came offers another go once the wait is over; one that
                          // did not (too large to be read) at once
    EXPECT_TRUE(game.shows("Try again"));
  }
}

// A thumbnail that is not a picture, or claims to be a huge one, is not kept: the row shows none
// and the next list asks again.
TEST(BadReplies, ThumbnailsThatAreNotPicturesAreNotKept) {
  // A JPEG header claiming 20,000 x 20,000 pixels, with no picture behind it.
  std::string huge = "\xFF\xD8\xFF\xC0";
  huge += std::string("\x00\x11\x08\x4E\x20\x4E\x20\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 17);
  huge += "\xFF\xD9";
  const std::pair<const char*, std::pair<int, std::string>> cases[] = {
      {"garbage 200", {200, "<html>not a picture</html>"}},
      {"claimed huge JPEG", {200, huge}},
      {"404 with a body", {404, "Not Found"}},
      {"empty 200", {200, ""}},
  };
  for (const auto& [name, reply] : cases) {
    SCOPED_TRACE(name);
    MenuGame m;
    m.listed({session("21", "1", 1, player("7", "Bea", "uploads/7/pic.jpg"))});
    m.game.replyText("thumbs/pic.jpg", reply.first, reply.second);
    EXPECT_FALSE(fileExists("opponent_7.jpg"));
    m.game.advance(1000);
    EXPECT_FALSE(m.hasThumbnail(0));
    m.game.advance(29000);
    m.replySessions({session("21", "1", 1, player("7", "Bea", "uploads/7/pic.jpg"))});
    EXPECT_TRUE(m.game.open("thumbs/pic.jpg"));
  }
}

// A server that never answers leaves every screen usable.
TEST(BadReplies, AStalledServerLeavesTheMenuUsable) {
  MenuGame m;
  m.listed({session("21", "1", 1)});
  m.game.advance(30000);  // the refresh goes out and is never answered
  m.game.advance(30000);
  EXPECT_EQ(m.rows(), std::vector<std::string>{"make Bea famous"});
  ASSERT_TRUE(m.game.tap("make Bea famous"));
  EXPECT_EQ(m.game.currentScene(), "scene_game");
}
