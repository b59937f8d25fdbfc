// The operator's challenge command against a running server: Alice, looking at her menu, sees the
// challenge the moment the command has made it, as she sees a new game, since the command tells
// her device through the serving process's push stand-in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "driven_games.h"
#include "game_run.h"

namespace {

using nlohmann::json;

TEST(ChallengeCommand, TheChallengedPlayersShowingMenuShowsItAtOnce) {
  // A poll is held far longer than the wait below: only the notification can bring the panel in
  // time (the menu asks for its alerts again only when it shows, or when it is told).
  e2e::LiveServer server(json{{"pushPollHoldMs", 25000}});
  QUILLORA_REQUIRE_RUNNING(server);
  const auto dir = std::filesystem::path(testing::TempDir()) /
                   ("quillora-challenge-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  quillora::test::DrivenGames games("https://127.0.0.1:" + std::to_string(server.port()) + "/",
                                    server.certFile(), dir);
  server.signIn("bob");  // the challenger has signed in once, by the name "bob"
  games.launch("alice");
  ASSERT_EQ(games.play("alice", e2e::kAgreed + "waitfor \"No game sessions in play\" 30\n"
                                               "waitreplies \"api/v1/\" 10\n"),
            "");

  const std::string command = std::string(QUILLORA_SERVER_PROGRAM) + " challenge --data " +
                              server.dataDir().string() + " --from bob --to alice >" +
                              (dir / "challenge.log").string() + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(games.play("alice", "waitfor \"bob wants to make you famous\" 5\n"), "");
  EXPECT_EQ(games.quit("alice"), "");
}

}  // namespace
