// A drawing turn and the guessing turns of the real game against the real server: Alice picks a
// celebrity and draws over Bob's picture with two colours and two brushes, undoes a stroke and
// sends it; Bob's menu offers that drawing and one Carol made of him; he spells Alice's celebrity
// with the tiles and one bomb and wins 20 coins, passes on Carol's, and his menu then offers him
// the next drawing, whose celebrity choice lists the topic's names. The server's records and the
// drawing it keeps must agree with what the screens showed.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "game_run.h"
#include "live_server.h"
#include "picture_bytes.h"
#include "play/guess_board.h"

namespace {

using quillora::test::LiveServer;
using quillora::test::Player;

// Bob's run, one UI script: every "waitfor" is a check on what the screens show.
std::string bobScript(const std::string& name) {
  const play::Characters target = play::targetOf(name);
  std::string s = e2e::kAgreed;
  s += "waitfor ~\"Alice's turned you into\" 30\ntap ~\"Alice's turned you into\"\n";
  s += "waitfor \"Pass\" 10\n";
  // All but one character by tiles; the one after the first half by a bomb, whose count drops.
  const std::size_t bombed = target.size() / 2;
  for (std::size_t i = 0; i < bombed; ++i) s += e2e::tapTile(target[i]);
  s += "tap @\"bomb\"\nwaitfor \"2\" 5\ncount @\"placed\" " + std::to_string(bombed + 1) + " 10\n";
  for (std::size_t i = bombed + 1; i < target.size(); ++i) s += e2e::tapTile(target[i]);
  s += "waitfor \"You correctly guessed\" 10\nwaitfor \"You win 20 gold coins!\" 1\n";
  s += "tap \"OK\"\n";
  s += "waitfor ~\"carol's turned you into\" 30\nwaitfor \"420\" 10\n";
  s += "tap ~\"carol's turned you into\"\nwaitfor \"Pass\" 10\ntap \"Pass\"\n";
  s += "waitfor \"The answer was\" 5\n";
  s += "tap \"OK\"\n";
  s += "waitfor ~\"make Alice famous\" 30\ntap ~\"make Alice famous\"\n";
  s += "waitfor \"Choose a celebrity\" 10\nwaitfor \"Refresh choices\" 5\n";
  s += "quit\n";
  return s;
}

// Where the drawing screen's controls are: the strip's swatches, the brush picker and the brush
// panel's buttons, in content points.
constexpr int kSwatchY = 82, kRedX = 60, kBlueX = 100, kPickerX = 298, kLargeBrushY = 295;

std::string tapAt(int x, int y) {
  return "tapat " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

// Alice's drawing turn: the first name offered, a red smile, bushy blue eyebrows with the large
// brush, a blue line across the chin taken back, and "Send"; the notice, then the menu, which
// says whose turn it is. She agreed to the terms when she started the game.
std::string aliceScript() {
  std::string s = "waitfor ~\"make bob famous\" 30\ntap ~\"make bob famous\"\n";
  s += "waitfor \"Refresh choices\" 10\nwaitfor @\"celebrity\" 10\ntap @\"celebrity\"\n";
  s += "waitfor \"Make bob into\" 10\nwaitfor \"Undo\" 5\nwaitfor @\"opponentpicture\" 10\n";
  s += tapAt(kRedX, kSwatchY) + "drag 100 300 160 318 12\ndrag 160 318 220 300 12\n";
  s += tapAt(kBlueX, kSwatchY) + tapAt(kPickerX, kSwatchY) + tapAt(kPickerX + 2, kLargeBrushY);
  s += "drag 105 232 150 220 10\ndrag 170 220 215 232 10\n";
  s += "drag 60 390 250 390 8\ntap \"Undo\"\n";
  s += "tap \"Send\"\nwaitfor \"Drawing sent, now wait for them to guess!\" 10\n";
  s += "tap \"OK\"\nwaitfor \"I am waiting for bob to guess\" 30\nquit\n";
  return s;
}

// A JPEG's pixels as red, green, blue.
int distance(std::array<int, 3> a, std::array<int, 3> b) {
  int most = 0;
  for (int i = 0; i < 3; ++i) most = std::max(most, std::abs(a[i] - b[i]));
  return most;
}

int64_t bombs(LiveServer& server, const Player& as) {
  const auto reply = server.get("inventories/player/" + as.id, &as);
  for (const auto& entry : reply.body["items"])
    if (entry["item"]["name"] == "bombs") return std::stoll(entry["value"].get<std::string>());
  return -1;
}

TEST(GuessTurn, AliceDrawsBobThroughTheCanvasAndBobWinsItThenPassesAnother) {
  LiveServer server;
  const Player alice = server.signIn("alice"),
               bob = server.signIn("bob", "", LiveServer::Terms::NotYet),
               carol = server.signIn("carol");
  const std::string portrait = e2e::portraitOf(server, bob);
  e2e::givePicture(server, bob, portrait);
  const std::string won = server.createSession(alice, bob, "1");
  const std::string passed = server.createSession(carol, bob, "1");
  const auto question = server.get("questions/1", &alice).body["items"][0];
  ASSERT_EQ(server.draw(carol, bob, passed, question["id"], portrait).status, 200);
  ASSERT_EQ(bombs(server, bob), 3);
  const int64_t coins = server.coins(bob);
  ASSERT_EQ(coins, 400);  // the counter the script waits for shows 420

  const auto dir = e2e::freshDir("guess-turn");
  ASSERT_EQ(e2e::play(server, dir, "alice", aliceScript()), "");
  EXPECT_EQ(server.status(alice, won), "3");  // Bob's guess
  const auto content = server.get("usercontents/" + bob.id + "/" + won, &bob);
  ASSERT_EQ(content.body.value("error", true), false) << content.raw;
  const std::string celebrity = content.body["answer"][0]["value"];
  // The drawing is the 320-point square at twice the pixels: Bob's portrait with the strokes
  // that were kept, and none where the undone one was.
  const auto drawing =
      quillora::testing::decodeJpeg(server.get(content.body["items"][0]["link"], &bob).raw);
  ASSERT_EQ(drawing.width, 640);
  ASSERT_EQ(drawing.height, 640);
  const auto face = quillora::testing::decodeJpeg(portrait);
  ASSERT_GT(face.width, 0);
  auto at = [&](double x, double y) { return drawing.at(x / 320, (y - 105) / 320); };
  auto faceAt = [&](double x, double y) { return face.at(x / 320, (y - 105) / 320); };
  EXPECT_LE(distance(at(160, 318), {255, 0, 0}), 40);  // the smile
  EXPECT_LE(distance(at(127, 226), {0, 0, 255}), 40);  // an eyebrow
  for (double x : {70.0, 150.0, 240.0})
    EXPECT_LE(distance(at(x, 390), faceAt(x, 390)), 40) << x;  // the face where the line was
  EXPECT_LE(distance(at(300, 130), faceAt(300, 130)), 40);

  ASSERT_EQ(e2e::play(server, dir, "bob", bobScript(celebrity)), "");
  EXPECT_EQ(server.status(bob, won), "2");  // Bob draws next in both games
  EXPECT_EQ(server.status(bob, passed), "2");
  EXPECT_EQ(server.coins(bob), coins + 20);
  EXPECT_EQ(bombs(server, bob), 2);
  std::filesystem::remove_all(dir);
}

// Names in other scripts, as the topics ship them: Bob spells "Zoë Saldaña" that Alice drew and
// "宮崎駿" that Carol drew, a character a tile, one of them by a bomb, and writes the screen tree
// on each win; the server pays both.
std::string spellerScript(const std::string& first, const std::string& second,
                          const std::filesystem::path& dumps) {
  std::string s = e2e::kAgreed;
  int turn = 0;
  for (const auto& [who, name] : {std::pair{"alice", first}, std::pair{"carol", second}}) {
    const std::string row = std::string("~\"") + who + "'s turned you into\"";
    s += "waitfor " + row + " 30\ntap " + row + "\nwaitfor \"Pass\" 10\n";
    const play::Characters target = play::targetOf(name);
    s += "tap @\"bomb\"\ncount @\"placed\" 1 10\n";
    for (std::size_t i = 1; i < target.size(); ++i) s += e2e::tapTile(target[i]);
    s += "waitfor \"You correctly guessed\" 10\nwaitfor \"" + name + "\" 1\n";
    s += "dump " + (dumps / ("won" + std::to_string(++turn) + ".json")).string() + "\n";
    s += "tap \"OK\"\n";
  }
  s += "waitfor ~\"make alice famous\" 30\nquit\n";
  return s;
}

TEST(GuessTurn, NamesInOtherScriptsAreSpeltCharacterByCharacter) {
  LiveServer server;
  const Player alice = server.signIn("alice"),
               bob = server.signIn("bob", "", LiveServer::Terms::NotYet),
               carol = server.signIn("carol");
  const std::string zoe = "Zo\u00eb Salda\u00f1a", miyazaki = "\u5bae\u5d0e\u99ff";
  const auto questions = server.get("questions/1", &alice).body["items"];
  auto questionOf = [&](const std::string& name) {
    for (const auto& question : questions)
      if (question["value"] == name) return question["id"].get<std::string>();
    return std::string();
  };
  const std::string portrait = e2e::portraitOf(server, bob);
  const std::string first = server.createSession(alice, bob, "1");
  const std::string second = server.createSession(carol, bob, "1");
  ASSERT_EQ(server.draw(alice, bob, first, questionOf(zoe), portrait).status, 200);
  ASSERT_EQ(server.draw(carol, bob, second, questionOf(miyazaki), portrait).status, 200);
  const int64_t coins = server.coins(bob);

  const auto dir = e2e::freshDir("guess-scripts");
  ASSERT_EQ(e2e::play(server, dir, "bob", spellerScript(zoe, miyazaki, dir)), "");
  EXPECT_EQ(server.status(bob, first), "2");
  EXPECT_EQ(server.status(bob, second), "2");
  EXPECT_EQ(server.coins(bob), coins + 40);
  EXPECT_EQ(bombs(server, bob), 1);
  for (const char* won : {"won1.json", "won2.json"}) {
    std::ifstream in(dir / won);
    EXPECT_TRUE(nlohmann::json::accept(in)) << won;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
