// For the opponent and invitation tests: a signed-in player "1" who has chosen topic "4", with
// the screens these lead to as empty stand-ins, and the opponent records a search may answer.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "globals.h"
#include "platform/scene.h"
#include "test_game.h"

namespace new_game_test {

using nlohmann::json;

// An opponent record; a null `opentorandom` leaves the field out.
inline json opponent(const std::string& id, const std::string& name, const json& opentorandom = 1) {
  json record = {{"id", id}, {"name", name}, {"image", "uploads/test/nophoto.jpg"}};
  if (!opentorandom.is_null()) record["opentorandom"] = opentorandom;
  return record;
}

inline json found(const std::vector<json>& opponents) {
  return {{"error", false}, {"items", json(opponents)}};
}

// The server's answer to a creation that made session "50".
inline json made() {
  return {{"error", false}, {"items", {{"id", "50"}, {"status", "1"}}}};
}

// Answers to a creation that made no session the game could tell of.
struct CreationCase {
  const char* name;
  int status;        // 0: no reply at all
  const char* body;  // the body of a reply
};
inline std::vector<CreationCase> unmadeCases() {
  return {{"no reply", 0, ""},
          {"refused", 429, R"({"error":"too many new games this hour"})"},
          {"an HTML error", 500, "<html>Internal Server Error</html>"},
          {"an error status that says all is well", 500, R"({"error":false,"items":{"id":"50"}})"},
          {"said to have failed", 200, R"({"error":true,"items":{"id":"50"}})"},
          {"no session in it", 200, R"({"error":false})"}};
}

// Who plays first follows the found player's `opentorandom`: only the number 1 (or its text)
// seats the searcher as player 1. The fields stand in this order on the wire.
struct SeatCase {
  const char* name;
  json opentorandom;
  const char* body;
};
inline std::vector<SeatCase> seatCases() {
  const char* first = "player1_id=1&category=4&player2_id=9&status=1&started=1&challenger=1";
  const char* second = "player2_id=1&category=4&player1_id=9&status=1&started=1&challenger=1";
  return {{"the number 1", 1, first},         {"the text 1", "1", first},
          {"the number 0", 0, second},        {"the number 2", 2, second},
          {"missing", json(nullptr), second}, {"not a number", "yes", second}};
}

struct NewGame {
  explicit NewGame(const char* screen) {
    for (const char* name : {"scene_menu", "scene_sharemenu"})
      game.engine().scenes().add(name, [] { return std::make_unique<platform::Scene>(); });
    game.signedIn();
    globals.chosentopic = "4";
    game.goTo(screen);
  }

  // The body of the session creation still waiting for its reply, or none.
  std::optional<std::string> creation() const {
    auto request = game.open("api/v1/gamesessions");
    if (!request || request->method != "POST") return std::nullopt;
    return request->body;
  }
  std::size_t creations() const { return game.made("api/v1/gamesessions").size(); }
  // With no reply the game asks once more, and that goes unanswered too.
  void answerCreation(const CreationCase& c) {
    if (c.status == 0) {
      game.failRequest("api/v1/gamesessions");
      game.failRequest("api/v1/gamesessions");
    } else {
      game.replyText("api/v1/gamesessions", c.status, c.body);
    }
    // Too many new games: besides what the screen says, the player hears when to try again.
    if (c.status == 429) {
      const auto alerts = game.app().alerts();
      ASSERT_EQ(alerts.size(), 1u);
      EXPECT_EQ(alerts[0].title, "Not so fast!");
      game.app().answerAlert(1);
    }
  }

  TestGame game;
};

}  // namespace new_game_test
