// Watching it drawn, in the real games against the real server: Alice draws Bob stroke by stroke
// and sends it; Bob's guess puzzle plays her strokes over his picture, he switches to "2×", skips
// half-way and spells the celebrity. The server keeps how she drew it, and the replay's last frame
// is the drawing that was sent.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "driven_games.h"
#include "game_run.h"
#include "live_server.h"
#include "play/guess_board.h"
#include "quillora/stroke_record.h"

namespace {

using nlohmann::json;
using quillora::test::DrivenGames;
using quillora::test::LiveServer;
using quillora::test::Player;

// Five strokes across Bob's picture. A script's drag is instant, so the strokes are a second
// apart (the drawer's pace, not a wait for anything): a replay of about four seconds.
std::string aliceDraws() {
  std::string s = "waitfor ~\"make bob famous\" 30\ntap ~\"make bob famous\"\n";
  s += "waitfor @\"celebrity\" 10\ntap @\"celebrity\"\nwaitfor \"Undo\" 10\n";
  s += "waitfor @\"opponentpicture\" 10\n";
  for (int i = 0; i < 5; ++i) {
    const std::string y = std::to_string(150 + 50 * i);
    s += "drag 40 " + y + " 280 " + y + " 20\nwait 1\n";
  }
  s += "tap \"Send\"\nwaitfor \"Drawing sent, now wait for them to guess!\" 10\ntap \"OK\"\n";
  return s;
}

// The replay's progress from 0 to 1, read from the screen's tree; -1 when no replay shows.
double progressOf(const json& node) {
  if (!node.value("visible", false)) return -1;
  if (node.value("name", "") == "replayprogress") return node["rect"]["width"].get<double>() / 180;
  for (const auto& child : node.value("children", json::array())) {
    const double found = progressOf(child);
    if (found >= 0) return found;
  }
  return -1;
}

TEST(ReplayTurn, BobWatchesAlicesDrawingAppearSpeedsItUpSkipsItAndSolvesIt) {
  LiveServer server;
  const Player alice = server.signIn("alice"), bob = server.signIn("bob");
  e2e::givePicture(server, bob, e2e::portraitOf(server, bob));
  const std::string session = server.createSession(alice, bob, "1");
  const auto dir = e2e::freshDir("replay-turn");
  DrivenGames games(server.root(), server.dataDir() / "cert.pem", dir);

  games.launch("alice");
  ASSERT_EQ(games.play("alice", aliceDraws()), "");
  ASSERT_EQ(games.quit("alice"), "");
  const auto content = server.get("usercontents/" + bob.id + "/" + session, &bob);
  ASSERT_EQ(content.body.value("error", true), false) << content.raw;
  const std::string drawing = content.body["items"][0]["id"];
  const std::string celebrity = content.body["answer"][0]["value"];
  // The server kept how she drew it: five strokes, in order, each timed after the one before.
  const auto kept = server.get("usercontents/" + drawing + "/strokes", &bob);
  ASSERT_EQ(kept.status, 200);
  const auto record = quillora::wire::decodeStrokeRecord(kept.raw);
  ASSERT_EQ(record.fault, "");
  ASSERT_EQ(record.strokes.size(), 5u);
  EXPECT_EQ(record.strokes[0].points[0].t, 0);
  EXPECT_GT(record.strokes[4].points[0].t, record.strokes[3].points.back().t + 500);

  games.launch("bob");
  ASSERT_EQ(games.play("bob",
                       "waitfor ~\"Alice's turned you into\" 30\n"
                       "tap ~\"Alice's turned you into\"\n"
                       "waitfor @\"replaycanvas\" 10\nwaitfor \"Skip\" 1\ntap \"2×\"\n"),
            "");
  // Half-way through, at twice the pace: the screen's tree says how far it is.
  const auto tree = dir / "bob-tree.json";
  double progress = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (progress < 0.5 && std::chrono::steady_clock::now() < deadline) {
    ASSERT_EQ(games.play("bob", "dump " + tree.string() + "\n"), "");
    std::ifstream in(tree);
    progress = progressOf(json::parse(in, nullptr, false));
    ASSERT_GE(progress, 0) << "the replay ended before half-way";
  }
  ASSERT_GE(progress, 0.5);
  ASSERT_LT(progress, 1.0);
  std::string solve = "tap \"Skip\"\nwaitgone \"Skip\" 5\nwaitfor @\"replaycanvas\" 1\n";
  for (const auto& c : play::targetOf(celebrity)) solve += e2e::tapTile(c);
  solve += "waitfor \"You correctly guessed\" 10\ntap \"OK\"\nwaitfor ~\"make Alice famous\" 30\n";
  ASSERT_EQ(games.play("bob", solve), "");
  ASSERT_EQ(games.quit("bob"), "");
  EXPECT_EQ(server.status(bob, session), "2");  // Bob draws next
  std::filesystem::remove_all(dir);
}

}  // namespace
