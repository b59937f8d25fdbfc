// A game on a bought topic, played through: Alice has bought "Sporting heroes" and starts a game
// on it with her friend Bob, drawing him; Bob passes on it and then draws her back, choosing from
// the same topic's celebrities, which the server lets him read because he plays on it.
#include <gtest/gtest.h>

#include <string>

#include "game_run.h"
#include "live_server.h"

namespace {

using quillora::test::LiveServer;
using quillora::test::Player;

// A drawing turn from the menu row `row` with the first celebrity offered, sent; the notice and
// then the menu saying who guesses now.
std::string drawingTurn(const std::string& row, const std::string& waiting) {
  return "tap \"" + row + "\"\nwaitfor @\"celebrity\" 10\n" +
         "count \"The celebrities could not be loaded. Please try again.\" 0\n" +
         R"(tap @"celebrity"
waitfor "Undo" 10
waitfor @"opponentpicture" 10
drag 100 300 220 300 12
tap "Send"
waitfor "Drawing sent, now wait for them to guess!" 10
tap "OK"
waitfor ")" +
         waiting + "\" 10\n";
}

// Alice's game with Bob on her topic, and her drawing.
std::string aliceScript() {
  return R"(waitfor "100" 30
tap "New Game"
waitfor "Sporting heroes" 10
tap "Sporting heroes"
waitfor "Use this one" 10
tap "Use this one"
waitfor "Choose a player" 10
tap "Friend"
waitfor "Invite Bob Baker" 10
tap "Invite Bob Baker"
waitfor ~"A game session has now been started with" 10
tap "OK"
waitfor "make bob famous" 10
)" + drawingTurn("make bob famous", "I am waiting for bob to guess") +
         "quit\n";
}

// Bob's first launch: the terms, a pass on Alice's drawing, and his drawing of her.
std::string bobScript() {
  return e2e::kAgreed + R"(waitfor "Guess who Alice's turned you into" 30
tap "Guess who Alice's turned you into"
waitfor "Pass" 10
tap "Pass"
waitfor "The answer was" 10
tap "OK"
waitfor "make Alice famous" 10
)" + drawingTurn("make Alice famous", "I am waiting for Alice to guess") +
         "quit\n";
}

TEST(BoughtTopic, TheBuyersFriendGuessesAndDrawsOnIt) {
  LiveServer server(nlohmann::json{{"startingCoins", 600}});
  const Player alice = server.signIn("alice");
  ASSERT_EQ(server.post("inventories/" + alice.id + "/3/23", "", &alice).status, 200);
  ASSERT_EQ(server.post("inventories/" + alice.id + "/2/100", "", &alice).status, 200);
  // Bob has signed in once, so that Alice finds him among her friends who play.
  const Player bob = server.signIn("bob", "", LiveServer::Terms::NotYet);
  const auto dir = e2e::freshDir("bought-topic");
  ASSERT_EQ(e2e::play(server, dir, "alice", aliceScript()), "");
  const auto sessions = server.get("gamesessions/fetch/" + bob.id, &bob).body["items"];
  ASSERT_EQ(sessions.size(), 1u);
  const std::string session = sessions[0]["id"];
  EXPECT_EQ(sessions[0]["category"]["id"], "23");
  EXPECT_EQ(sessions[0]["status"], "3");

  ASSERT_EQ(e2e::play(server, dir, "bob", bobScript()), "");
  EXPECT_EQ(server.status(bob, session), "4");  // Alice guesses Bob's drawing
  const auto drawn = server.get("usercontents/gallery/" + bob.id, &bob).body["items"];
  ASSERT_EQ(drawn.size(), 1u);
  const auto topic = server.get("questions/23", &bob);
  ASSERT_EQ(topic.status, 200) << topic.raw;
  bool ofTheTopic = false;
  for (const auto& question : topic.body["items"])
    ofTheTopic = ofTheTopic || question["id"] == drawn[0]["question"]["id"];
  EXPECT_TRUE(ofTheTopic) << drawn[0];
  std::filesystem::remove_all(dir);
}

}  // namespace
