// The guessing turns of the real game against the real server: Bob's menu offers the drawings
// Alice and Carol made of him; he spells Alice's celebrity with the tiles and one bomb and wins
// 20 coins, passes on Carol's, and his menu then offers him the next drawing, whose celebrity
// choice lists the topic's names. The server's records must agree with what the screens showed.
//
// With QUILLORA_TOUR_DIR set, the run also leaves the screenshot tour's pictures of these screens
// there (scripts/screens does this).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "live_server.h"
#include "play/guess_board.h"

namespace {

using quillora::test::LiveServer;
using quillora::test::Player;

std::string tap(char c) {
  return c == '"' ? "tap ~\"\\\"\"\n" : std::string("tap \"") + c + "\"\n";
}

// Bob's run, one UI script: every "waitfor" is a check on what the screens show.
std::string bobScript(const std::string& name, const std::string& shots) {
  const std::string target = play::targetOf(name);
  auto shot = [&](const char* file) {
    return shots.empty() ? std::string() : "wait 1\nscreenshot " + shots + "/" + file + "\n";
  };
  std::string s = "waitfor \"I Agree\" 30\ntap \"I Agree\"\n";
  s += "waitfor ~\"alice's turned you into\" 30\ntap ~\"alice's turned you into\"\n";
  s += "waitfor \"Pass\" 10\nwait 1\n";
  // All but one character by tiles; the one after the first half by a bomb, whose count drops.
  const std::size_t bombed = target.size() / 2;
  for (std::size_t i = 0; i < bombed; ++i) s += tap(target[i]);
  s += "# the bomb: the board's last cell\ntapat 295 406\nwaitfor \"2\" 5\nwait 1\n";
  s += shot("guess.png");
  for (std::size_t i = bombed + 1; i < target.size(); ++i) s += tap(target[i]);
  s += "waitfor \"You correctly guessed\" 10\nwaitfor \"You win 20 gold coins!\" 1\n";
  s += shot("guess_win.png");
  s += "tap \"OK\"\n";
  s += "waitfor ~\"carol's turned you into\" 30\nwaitfor \"420\" 10\n";
  s += "tap ~\"carol's turned you into\"\nwaitfor \"Pass\" 10\ntap \"Pass\"\n";
  s += "waitfor \"The answer was\" 5\n";
  s += shot("guess_pass.png");
  s += "tap \"OK\"\n";
  s += "waitfor ~\"make alice famous\" 30\ntap ~\"make alice famous\"\n";
  s += "waitfor \"Choose a celebrity\" 10\nwaitfor \"Refresh choices\" 5\n";
  s += shot("game.png");
  s += "quit\n";
  return s;
}

// A face to stand in for a drawing: the Graph stand-in's portrait of the drawn player.
std::string drawingOf(LiveServer& server, const Player& player) {
  auto picture = server.raw("GET", "/graph/" + player.fbid + "/picture?type=large", {});
  return picture.status == 200 && !picture.raw.empty() ? picture.raw
                                                       : quillora::test::makeJpeg(320, 320);
}

int64_t bombs(LiveServer& server, const Player& as) {
  const auto reply = server.get("inventories/player/" + as.id, &as);
  for (const auto& entry : reply.body["items"])
    if (entry["item"]["name"] == "bombs") return std::stoll(entry["value"].get<std::string>());
  return -1;
}

TEST(GuessTurn, BobWinsOneWithTilesAndABombAndPassesTheOther) {
  LiveServer server;
  const Player alice = server.signIn("alice"), bob = server.signIn("bob"),
               carol = server.signIn("carol");
  const std::string won = server.createSession(alice, bob, "1");
  const std::string passed = server.createSession(carol, bob, "1");
  const auto question = server.get("questions/1", &alice).body["items"][0];
  const std::string picture = drawingOf(server, bob);
  ASSERT_EQ(server.draw(alice, bob, won, question["id"], picture).status, 200);
  ASSERT_EQ(server.draw(carol, bob, passed, question["id"], picture).status, 200);
  ASSERT_EQ(bombs(server, bob), 3);
  const int64_t coins = server.coins(bob);
  ASSERT_EQ(coins, 400);  // the counter the script waits for shows 420

  const auto dir = std::filesystem::path(testing::TempDir()) /
                   ("quillora-guess-turn-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const char* tour = std::getenv("QUILLORA_TOUR_DIR");
  std::ofstream(dir / "bob.txt") << bobScript(question["value"], tour ? tour : "");
  const std::string command =
      "cd " + std::string(QUILLORA_SOURCE_DIR) + " && XDG_DATA_HOME=" + (dir / "data").string() +
      " XDG_CACHE_HOME=" + (dir / "cache").string() +
      " SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 120 " QUILLORA_GAME
      " --headless --profile bob --fb-user bob --server https://127.0.0.1:" +
      std::to_string(server.port()) + "/ --ca-file " + (server.dataDir() / "cert.pem").string() +
      " --script " + (dir / "bob.txt").string() + " >" + (dir / "bob.log").string() + " 2>&1";
  const int exit = std::system(command.c_str());
  std::ifstream log(dir / "bob.log");
  const std::string output((std::istreambuf_iterator<char>(log)), {});
  ASSERT_EQ(exit, 0) << output.substr(output.size() > 4000 ? output.size() - 4000 : 0);

  EXPECT_EQ(server.status(bob, won), "2");  // Bob draws next in both games
  EXPECT_EQ(server.status(bob, passed), "2");
  EXPECT_EQ(server.coins(bob), coins + 20);
  EXPECT_EQ(bombs(server, bob), 2);
  std::filesystem::remove_all(dir);
}

}  // namespace
