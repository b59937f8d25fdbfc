// The gallery after a round played through the screens: Alice draws Bob on the canvas and sends
// it, and her gallery shows the drawing at once; Bob's has no pictures until he has guessed it on
// the puzzle, then the same drawing. Each shares it from the picture view, and the Graph
// stand-in's feeds hold the two posts, each in its own words, of the one drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_run.h"
#include "live_server.h"
#include "play/guess_board.h"

namespace {

using quillora::test::LiveServer;
using quillora::test::Player;

// From the menu to the gallery through the share menu.
const std::string kToGallery =
    "tap @\"images/shareButton.png\"\nwaitfor \"My picture gallery\" 10\n"
    "tap \"My picture gallery\"\nwaitfor \"My Gallery\" 10\n";

// The gallery's one thumbnail opens the picture view (with `heading` over it, when given), which
// shares it to the feed.
std::string shareTheOnlyPicture(const std::string& heading = "") {
  std::string s = "count @\"thumbnail\" 1 10\ntap @\"thumbnail\"\nwaitfor \"Back to gallery\" 10\n";
  if (!heading.empty()) s += "waitfor \"" + heading + "\" 5\n";
  s += "waitfor @\"picture\" 10\ntap \"Share on Facebook\"\nwaitfor \"Post\" 10\ntap \"Post\"\n";
  return s + e2e::kPosted;
}

// Alice's drawing turn, the first name offered and one red line; then her gallery. She agreed to
// the terms when she started the game.
std::string aliceScript() {
  std::string s = "waitfor ~\"make bob famous\" 30\ntap ~\"make bob famous\"\n";
  s += "waitfor \"Refresh choices\" 10\nwaitfor @\"celebrity\" 10\ntap @\"celebrity\"\n";
  s += "waitfor \"Make bob into\" 10\nwaitfor \"Undo\" 5\nwaitfor @\"opponentpicture\" 10\n";
  s += "# red\ntapat 60 82\ndrag 100 300 220 300 12\n";
  s += "tap \"Send\"\nwaitfor \"Drawing sent, now wait for them to guess!\" 10\n";
  s += "tap \"OK\"\nwaitfor \"I am waiting for bob to guess\" 30\n";
  s += kToGallery + shareTheOnlyPicture() + "quit\n";
  return s;
}

// Bob's: his gallery before the guess, the guess spelt with the tiles, his gallery after it.
std::string bobScript(const std::string& celebrity) {
  std::string s = e2e::kAgreed;
  s += "waitfor ~\"Alice's turned you into\" 30\n";
  s += kToGallery + "waitfor \"You don't have any pictures to share yet.\" 5\n";
  s += "count @\"thumbnail\" 0\n";
  s += "tap @\"images/optionsButton.png\"\nwaitfor ~\"Alice's turned you into\" 10\n";
  s += "tap ~\"Alice's turned you into\"\nwaitfor \"Pass\" 10\n";
  for (const auto& c : play::targetOf(celebrity)) s += e2e::tapTile(c);
  s += "waitfor \"You correctly guessed\" 10\ntap \"OK\"\nwaitfor \"New Game\" 10\n";
  s += kToGallery + shareTheOnlyPicture(celebrity) + "quit\n";
  return s;
}

// The one post on a player's feed: its name line, caption and picture.
struct Post {
  std::string name, caption, picture;
};
std::vector<Post> feedOf(LiveServer& server, const Player& player) {
  std::vector<Post> posts;
  const auto feed = server.raw("GET", "/graph/me/feed?access_token=" + player.token, {});
  EXPECT_EQ(feed.status, 200) << feed.raw;
  if (feed.status != 200) return posts;
  const auto reply = nlohmann::json::parse(feed.raw);
  for (const auto& post : reply["data"])
    posts.push_back({post.value("name", ""), post.value("caption", ""), post.value("picture", "")});
  return posts;
}

std::string tail(const std::string& log) {
  return log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
}

std::size_t thumbnailsLoaded(const std::string& log) {
  std::size_t n = 0;
  for (auto at = log.find("downloaded gallery"); at != std::string::npos;
       at = log.find("downloaded gallery", at + 1))
    ++n;
  return n;
}

TEST(GalleryTurn, TheDrawersDrawingAndOnceGuessedTheGuessersAreShownAndShared) {
  LiveServer server;
  const Player alice = server.signIn("alice"),
               bob = server.signIn("bob", "", LiveServer::Terms::NotYet);
  const std::string session = server.createSession(alice, bob, "1");
  const auto dir = e2e::freshDir("gallery-turn");

  std::string log;
  ASSERT_EQ(e2e::runGame(server, dir, "alice", aliceScript(), log), 0) << tail(log);
  EXPECT_EQ(thumbnailsLoaded(log), 1u);
  ASSERT_EQ(server.status(alice, session), "3");  // Bob's guess
  const auto content = server.get("usercontents/" + bob.id + "/" + session, &bob);
  ASSERT_EQ(content.body.value("error", true), false) << content.raw;
  const std::string celebrity = content.body["answer"][0]["value"];
  const auto drawn = feedOf(server, alice);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].name, "I made someone famous!");
  EXPECT_EQ(drawn[0].caption, "I drew them as " + celebrity);
  EXPECT_NE(drawn[0].picture.find("/social/drawing.jpg"), std::string::npos) << drawn[0].picture;

  const int64_t coins = server.coins(bob);
  ASSERT_EQ(e2e::runGame(server, dir, "bob", bobScript(celebrity), log), 0) << tail(log);
  EXPECT_EQ(thumbnailsLoaded(log), 1u);         // none before the guess
  EXPECT_EQ(server.status(bob, session), "2");  // Bob draws next
  EXPECT_EQ(server.coins(bob), coins + 20);
  const auto guessed = feedOf(server, bob);
  ASSERT_EQ(guessed.size(), 1u);
  EXPECT_EQ(guessed[0].name, "Someone made me famous!");
  EXPECT_EQ(guessed[0].caption, "This is me as " + celebrity + "!");
  EXPECT_EQ(guessed[0].picture, drawn[0].picture);
  std::filesystem::remove_all(dir);
}

}  // namespace
