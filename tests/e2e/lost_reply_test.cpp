// Turns whose replies were lost: the real games reach the real server through the fault proxy,
// which passes the request on and cuts the connection half-way through the server's reply, as a
// phone that loses its network at that moment sees it. The server has acted; the game must find
// that out and say so, and nothing may be stored or paid twice.
//
// Alice draws Bob and the reply to "Send" is lost: the game says the drawing was not sent, and
// "Send" again is answered as the first was, so she sees it sent and her menu says Bob guesses.
// She draws Carol and the reply is lost again; she goes back to the menu, which shows at once that
// Carol guesses now. Bob spells the name Dave gave him, and the reply to his "OK" is lost: the game
// goes to the menu with the 20 coins, once, instead of saying his answer was not sent.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "driven_games.h"
#include "fault_proxy_run.h"
#include "game_run.h"
#include "live_server.h"
#include "play/guess_board.h"

namespace {

using quillora::test::DrivenGames;
using quillora::test::LiveServer;
using quillora::test::Player;

const char* const kUpload = "/api/v1/usercontents";
const char* const kEndOfTurn = "/api/v1/gamesessions/alertaction";

// From a menu row to the canvas, a line drawn over the opponent's picture once it is there.
std::string drawOn(const std::string& row) {
  return "tap \"" + row + "\"\nwaitfor @\"celebrity\" 10\ntap @\"celebrity\"\n" +
         "waitfor \"Undo\" 10\nwaitfor @\"opponentpicture\" 10\ndrag 100 300 220 300 12\n";
}

const char* const kNotSent = R"(tap "Send"
waitfor "Drawing not sent" 30
tap "OK"
)";

int64_t drawingsOf(LiveServer& server, const Player& as) {
  return static_cast<int64_t>(
      server.get("usercontents/gallery/" + as.id, &as).body["items"].size());
}

// A celebrity of topic 1 that the tiles spell: letters and spaces only, at most 13 of them.
std::pair<std::string, std::string> spellable(LiveServer& server, const Player& as) {
  const auto questions = server.get("questions/1", &as);
  for (const auto& question : questions.body["items"]) {
    const std::string name = question["value"];
    const auto target = play::targetOf(name);
    bool letters = !target.empty();
    for (const auto& c : target) letters = letters && c.size() == 1 && c[0] >= 'A' && c[0] <= 'Z';
    if (letters && std::set<std::string>(target.begin(), target.end()).size() <= 13)
      return {question["id"], name};
  }
  return {};
}

TEST(LostReply, ADrawingWhoseReplyWasLostIsSentOnceAndTheMenuKnowsIt) {
  LiveServer server;
  const Player alice = server.signIn("alice"), bob = server.signIn("bob"),
               carol = server.signIn("carol");
  const std::string ofBob = server.createSession(alice, bob, "1");
  const std::string ofCarol = server.createSession(alice, carol, "1");
  const auto dir = e2e::freshDir("lost-drawing");
  e2e::FaultProxy proxy(server, "drop", 2, {kUpload}, dir);
  ASSERT_FALSE(proxy.root().empty()) << proxy.log();
  DrivenGames games(proxy.root(), server.dataDir() / "cert.pem", dir);

  games.launch("alice");
  ASSERT_EQ(games.play("alice", "waitfor \"make bob famous\" 30\n" + drawOn("make bob famous")),
            "");
  ASSERT_TRUE(proxy.on());
  ASSERT_EQ(games.play("alice", std::string(kNotSent) + R"(tap "Send"
waitfor "Drawing sent, now wait for them to guess!" 10
tap "OK"
waitfor "I am waiting for bob to guess" 5
)" + drawOn("make carol famous") + kNotSent +
                                    R"(tap @"images/optionsButton.png"
waitfor "I am waiting for carol to guess" 5
)"),
            "");
  ASSERT_TRUE(proxy.off());
  ASSERT_EQ(games.quit("alice"), "");

  EXPECT_EQ(proxy.answered(std::string("POST ") + kUpload, "drop"), 2) << proxy.log();
  EXPECT_EQ(server.status(bob, ofBob), "3");
  EXPECT_EQ(server.status(carol, ofCarol), "3");
  EXPECT_EQ(drawingsOf(server, alice), 2);
  EXPECT_EQ(server.storedDrawings(), 2u);
  std::filesystem::remove_all(dir);
}

TEST(LostReply, ARightGuessWhoseReplyWasLostEndsTheTurnAndPaysOnce) {
  LiveServer server;
  const Player bob = server.signIn("bob"), dave = server.signIn("dave");
  const std::string session = server.createSession(dave, bob, "1");
  const auto [question, celebrity] = spellable(server, dave);
  ASSERT_FALSE(celebrity.empty());
  ASSERT_EQ(server.draw(dave, bob, session, question, quillora::test::makeJpeg(320, 320)).status,
            200);
  ASSERT_EQ(server.coins(bob), 400);
  const auto dir = e2e::freshDir("lost-guess");
  e2e::FaultProxy proxy(server, "drop", 2, {kEndOfTurn}, dir);
  ASSERT_FALSE(proxy.root().empty()) << proxy.log();
  DrivenGames games(proxy.root(), server.dataDir() / "cert.pem", dir);

  games.launch("bob");
  std::string spelt;
  for (const auto& c : play::targetOf(celebrity)) spelt += e2e::tapTile(c);
  ASSERT_EQ(games.play("bob",
                       "waitfor ~\"dave's turned you into\" 30\n"
                       "tap ~\"dave's turned you into\"\nwaitfor \"Pass\" 10\n" +
                           spelt + "waitfor \"You correctly guessed\" 10\n"),
            "");
  ASSERT_TRUE(proxy.on());
  ASSERT_EQ(games.play("bob", R"(tap "OK"
waitfor "make dave famous" 10
waitfor "420" 5
count ~"could not be sent" 0
)"),
            "");
  ASSERT_TRUE(proxy.off());
  ASSERT_EQ(games.quit("bob"), "");

  EXPECT_EQ(proxy.answered(std::string("POST ") + kEndOfTurn, "drop"), 1) << proxy.log();
  EXPECT_EQ(server.status(bob, session), "2");
  EXPECT_EQ(server.coins(bob), 420);
  std::filesystem::remove_all(dir);
}

}  // namespace
