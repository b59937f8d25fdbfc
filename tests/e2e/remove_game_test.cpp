// "Remove game" between two real games and the real server: Alice swipes her game with Bob off
// her menu and confirms, and Bob's menu, which shows it, drops it at once, the notification
// bringing the list without waiting for the next refresh.
#include <gtest/gtest.h>

#include <string>

#include "driven_games.h"
#include "game_run.h"
#include "live_server.h"

namespace {

using quillora::test::DrivenGames;
using quillora::test::LiveServer;

TEST(RemoveGame, OnePlayerRemovesAGameAndTheOthersMenuDropsItAtOnce) {
  LiveServer server;
  const auto alice = server.signIn("alice");
  const auto bob = server.signIn("bob");
  const auto session = server.createSession(alice, bob, "1");
  const auto dir = e2e::freshDir("remove-game");
  DrivenGames games(server.root(), server.certFile(), dir);
  games.launch("alice");
  games.launch("bob");
  ASSERT_EQ(games.play("bob", "waitfor \"I am waiting for Alice to draw\" 30\n"), "");
  ASSERT_EQ(games.play("alice", R"(waitfor "make Bob famous" 30
drag 290 170 110 170 8
waitfor "Remove game" 10
tap "Remove game"
waitfor "Remove this game?" 10
tap "Remove game"
waitfor "No game sessions in play" 10
)"),
            "");
  // Well within the 30 seconds of the menu's own refresh.
  ASSERT_EQ(games.play("bob", "waitfor \"No game sessions in play\" 10\n"), "");
  EXPECT_EQ(server.status(bob, session), "gone");
  EXPECT_EQ(games.quit("alice"), "");
  EXPECT_EQ(games.quit("bob"), "");
}

}  // namespace
