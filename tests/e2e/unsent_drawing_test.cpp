// A drawing left unsent survives the game being closed: Alice draws a red line over Bob's picture
// and the game is closed on the canvas itself; at the next launch her drawing turn opens the
// canvas with the line back, and "Send" alone sends it. Once sent, the device keeps nothing of it.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "game_run.h"
#include "live_server.h"
#include "picture_bytes.h"

namespace {

using quillora::test::LiveServer;
using quillora::test::Player;

// From the menu to the canvas of the drawing turn against Bob, with his picture on it.
const std::string kToCanvas =
    "waitfor ~\"make bob famous\" 30\ntap ~\"make bob famous\"\n"
    "waitfor \"Refresh choices\" 10\nwaitfor @\"celebrity\" 10\ntap @\"celebrity\"\n"
    "waitfor \"Undo\" 10\nwaitfor @\"opponentpicture\" 10\n";

TEST(UnsentDrawing, ComesBackAfterTheGameWasClosedAndGoesOnceSent) {
  LiveServer server;
  const Player alice = server.signIn("alice"), bob = server.signIn("bob");
  const std::string session = server.createSession(alice, bob, "1");
  const auto dir = e2e::freshDir("unsent-drawing");

  // The red swatch, one line across the picture, and the game closed there and then.
  ASSERT_EQ(
      e2e::play(server, dir, "alice", kToCanvas + "tapat 60 82\ndrag 60 300 260 300 12\nquit\n"),
      "");
  EXPECT_EQ(server.status(alice, session), "1");  // still Alice's drawing turn
  ASSERT_EQ(e2e::play(server, dir, "alice",
                      kToCanvas +
                          "tap \"Send\"\nwaitfor \"Drawing sent, now wait for them to guess!\" 10\n"
                          "tap \"OK\"\nwaitfor \"I am waiting for bob to guess\" 30\nquit\n"),
            "");

  ASSERT_EQ(server.status(alice, session), "3");
  const auto content = server.get("usercontents/" + bob.id + "/" + session, &bob);
  ASSERT_EQ(content.body.value("error", true), false) << content.raw;
  const auto drawing =
      quillora::testing::decodeJpeg(server.get(content.body["items"][0]["link"], &bob).raw);
  ASSERT_EQ(drawing.width, 640);
  for (double x : {80.0, 160.0, 240.0}) {
    const auto red = drawing.at(x / 320, (300 - 105) / 320.0);
    EXPECT_GT(red[0], 200) << x;
    EXPECT_LT(red[1], 60) << x;
    EXPECT_LT(red[2], 60) << x;
  }
  const auto kept = dir / "data" / "quillora" / "alice" / "documents" / "unsent";
  EXPECT_TRUE(!std::filesystem::exists(kept) || std::filesystem::is_empty(kept));
  std::filesystem::remove_all(dir);
}

}  // namespace
