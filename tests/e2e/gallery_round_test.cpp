// The gallery of the real game against the real server, after rounds played through the server's
// API: Bob sees every drawing he made and the drawings of him he guessed, not the ones he passed
// on or has still to guess; the picture view shares one of each kind to the Graph stand-in's feed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "game_run.h"
#include "live_server.h"

namespace {

using quillora::test::LiveServer;
using quillora::test::Player;

// Bob's run (he agreed to the terms before his rounds): every "waitfor" is a check on what the
// screens show. The grid's cells are centred 70, 160 and 250 points across, the first row 156
// points down.
std::string bobScript(const std::string& ownCeleb, const std::string& ofHimCeleb) {
  std::string s = "waitfor \"New Game\" 30\ntap @\"images/shareButton.png\"\n";
  s += "waitfor \"My picture gallery\" 10\n";
  s += "tap \"My picture gallery\"\nwaitfor \"My Gallery\" 10\ncount @\"thumbnail\" 5 10\n";
  s += "# the newest: Bob's own drawing\ntapat 70 156\n";
  s += "waitfor \"" + ownCeleb + "\" 10\nwaitfor \"Back to gallery\" 2\nwaitfor @\"picture\" 10\n";
  s += std::string("tap \"Share on Facebook\"\nwaitfor \"Post\" 10\ntap \"Post\"\n") + e2e::kPosted;
  s += "tap \"Back to gallery\"\nwaitfor \"My Gallery\" 10\ncount @\"thumbnail\" 5 10\n";
  s += "# the third: a drawing of Bob that he guessed\ntapat 250 156\n";
  s += "waitfor \"" + ofHimCeleb + "\" 10\nwaitfor @\"picture\" 10\n";
  s += std::string("tap \"Share on Facebook\"\nwaitfor \"Post\" 10\ntap \"Post\"\n") + e2e::kPosted;
  s += "quit\n";
  return s;
}

TEST(GalleryRound, OwnDrawingsAndGuessedOnesAreShownAndShared) {
  LiveServer server;
  const Player alice = server.signIn("alice"), bob = server.signIn("bob"),
               carol = server.signIn("carol"), dave = server.signIn("dave"),
               eve = server.signIn("eve");
  const auto questions = server.get("questions/1", &bob).body["items"];
  ASSERT_GE(questions.size(), 7u);
  auto q = [&](int i) { return questions[i]["id"].get<std::string>(); };
  auto celeb = [&](int i) { return questions[i]["value"].get<std::string>(); };

  // A drawing of Bob that he guesses (or passes on), then his drawing back.
  auto round = [&](const Player& other, int drawn, int drawsBack, bool guessed) {
    const std::string session = server.createSession(other, bob, "1");
    ASSERT_EQ(server.draw(other, bob, session, q(drawn), e2e::portraitOf(server, bob)).status, 200);
    const std::string item = server.drawingToGuess(bob, session);
    ASSERT_EQ(server.endTurn(bob, session, 2, item, guessed).status, 200);
    ASSERT_EQ(server.draw(bob, other, session, q(drawsBack), e2e::portraitOf(server, other)).status,
              200);
  };
  round(alice, 0, 1, true);
  round(carol, 2, 3, true);
  round(dave, 4, 5, false);
  const std::string waiting = server.createSession(eve, bob, "1");
  ASSERT_EQ(server.draw(eve, bob, waiting, q(6), e2e::portraitOf(server, bob)).status, 200);
  // Newest first, Bob's gallery is then: his drawing of Dave (5), of Carol (3), Carol's of him (2),
  // his of Alice (1), Alice's of him (0).

  const auto dir = e2e::freshDir("gallery-round");
  std::string output;
  const int exit = e2e::runGame(server, dir, "bob", bobScript(celeb(5), celeb(2)), output);
  ASSERT_EQ(exit, 0) << output.substr(output.size() > 4000 ? output.size() - 4000 : 0);

  // Five thumbnails, one download each, numbered from 1.
  for (int n = 1; n <= 5; ++n)
    EXPECT_NE(output.find("downloaded gallery" + std::to_string(n) + ".jpg"), std::string::npos)
        << n;

  const auto feed = server.raw("GET", "/graph/me/feed?access_token=" + bob.token, {});
  ASSERT_EQ(feed.status, 200) << feed.raw;
  const auto posts = nlohmann::json::parse(feed.raw)["data"];
  ASSERT_EQ(posts.size(), 2u) << feed.raw;
  std::vector<std::pair<std::string, std::string>> lines;
  for (const auto& post : posts) {
    lines.emplace_back(post.value("name", ""), post.value("caption", ""));
    EXPECT_NE(post.value("picture", "").find("/social/drawing.jpg"), std::string::npos);
  }
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::pair<std::string, std::string>>{
                       {"I made someone famous!", "I drew them as " + celeb(5)},
                       {"Someone made me famous!", "This is me as " + celeb(2) + "!"}}));
  std::filesystem::remove_all(dir);
}

}  // namespace
