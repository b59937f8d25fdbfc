// The opponent screen: "Stranger" searches, the first opponent found gets a game session on the
// chosen topic, and the notice says it has started once the server has made it, or that it could
// not be started; nobody found gives the notice that leads to the menu; only the latest search
// acts.
#include "new_game_fixture.h"

using namespace new_game_test;

namespace {

struct PlayerTest : ::testing::Test {
  NewGame n{"scene_player"};
  TestGame& game = n.game;
};

TEST_F(PlayerTest, OffersAFriendOrAStranger) {
  EXPECT_TRUE(game.shows("Choose a player"));
  // The ad service is made ready for later screens; this one asks for no banner.
  EXPECT_TRUE(game.engine().ads().initialised());
  EXPECT_FALSE(game.engine().ads().bannerShowing());
  ASSERT_TRUE(game.tap("Friend"));
  EXPECT_EQ(game.currentScene(), "scene_invite");
  EXPECT_EQ(game.soundsPlayed(), std::vector<std::string>{"clickSound"});
  EXPECT_TRUE(game.made("players/").empty());  // the friends come from the sign-in
}

TEST_F(PlayerTest, TheFirstStrangerFoundGetsASessionAndTheNoticeOnceItIsMade) {
  globals.contentchanged = 0;
  ASSERT_TRUE(game.tap("Stranger"));
  const auto search = game.open("players/newplayer/1");
  ASSERT_TRUE(search);
  EXPECT_EQ(search->method, "GET");
  EXPECT_EQ(search->headers.at("blobid"), "blob-1");
  EXPECT_EQ(game.currentScene(), "scene_player");

  game.reply("players/newplayer/1", 200,
             found({opponent("9", "Bea"), opponent("12", "Cy", 0), opponent("13", "Di")}));
  EXPECT_EQ(n.creation(), "player1_id=1&category=4&player2_id=9&status=1&started=1&challenger=1");
  EXPECT_EQ(globals.randomsname, "Bea");
  EXPECT_EQ(globals.randomsid, "9");
  // Until the server has made it, the screen stays, and another press makes no second game.
  EXPECT_EQ(game.currentScene(), "scene_player");
  EXPECT_FALSE(globals.flashtext);
  ASSERT_TRUE(game.tap("Stranger"));
  EXPECT_EQ(game.made("players/newplayer/1").size(), 1u);
  EXPECT_EQ(n.creations(), 1u);

  game.reply("api/v1/gamesessions", 200, made());
  EXPECT_EQ(game.currentScene(), "scene_alert");
  EXPECT_TRUE(game.shows("A game session has now been started with Bea"));
  EXPECT_EQ(globals.flashtype, "informing");
  EXPECT_EQ(globals.nextaction, "menu");
  EXPECT_EQ(globals.contentchanged, 1);
}

// A creation the server did not make, or did not say it made, is not reported as a started game;
// the menu still asks for the list again, which shows the game if a lost reply had made it.
TEST_F(PlayerTest, ACreationNotMadeSaysSoAndTheNextSearchWorks) {
  for (const CreationCase& c : unmadeCases()) {
    SCOPED_TRACE(c.name);
    game.goTo("scene_player");
    globals.contentchanged = 0;
    ASSERT_TRUE(game.tap("Stranger"));
    game.reply("players/newplayer/1", 200, found({opponent("9", "Bea")}));
    n.answerCreation(c);
    EXPECT_EQ(game.currentScene(), "scene_alert");
    EXPECT_TRUE(game.shows("The game session could not be started, please try again later."));
    EXPECT_FALSE(game.shows("A game session has now been started with Bea"));
    EXPECT_EQ(globals.contentchanged, 1);
    ASSERT_TRUE(game.tap("OK"));
    EXPECT_EQ(game.currentScene(), "scene_menu");
  }
  game.goTo("scene_player");
  ASSERT_TRUE(game.tap("Stranger"));
  game.reply("players/newplayer/1", 200, found({opponent("9", "Bea")}));
  game.reply("api/v1/gamesessions", 200, made());
  EXPECT_TRUE(game.shows("A game session has now been started with Bea"));
}

// A creation that got no answer may have been made all the same: it is asked for once more, as
// it was, and the server's answer to that decides. An answer that came, even an error, is not
// asked again.
TEST_F(PlayerTest, ACreationWithNoAnswerIsAskedOnceMore) {
  ASSERT_TRUE(game.tap("Stranger"));
  game.reply("players/newplayer/1", 200, found({opponent("9", "Bea")}));
  const auto first = n.creation();
  game.failRequest("api/v1/gamesessions");
  EXPECT_EQ(game.currentScene(), "scene_player");
  EXPECT_EQ(n.creation(), first);
  game.reply("api/v1/gamesessions", 200, made());
  EXPECT_TRUE(game.shows("A game session has now been started with Bea"));
  EXPECT_EQ(n.creations(), 2u);

  game.goTo("scene_player");
  ASSERT_TRUE(game.tap("Stranger"));
  game.reply("players/newplayer/1", 200, found({opponent("9", "Bea")}));
  game.replyText("api/v1/gamesessions", 500, "<html>Internal Server Error</html>");
  EXPECT_EQ(n.creations(), 3u);
  EXPECT_TRUE(game.shows("The game session could not be started, please try again later."));
}

TEST_F(PlayerTest, TheFoundPlayersOpenToRandomDecidesTheSeats) {
  for (const SeatCase& c : seatCases()) {
    SCOPED_TRACE(c.name);
    game.goTo("scene_player");
    ASSERT_TRUE(game.tap("Stranger"));
    game.reply("players/newplayer/1", 200, found({opponent("9", "Bea", c.opentorandom)}));
    EXPECT_EQ(n.creation(), c.body);
    game.reply("api/v1/gamesessions", 200, {{"error", false}});
  }
}

// Nobody, or nobody a session could be made with (an entry without an id is left out).
TEST_F(PlayerTest, NobodyFoundGivesTheNoticeThatLeadsToTheMenu) {
  globals.contentchanged = 0;
  ASSERT_TRUE(game.tap("Stranger"));
  game.reply("players/newplayer/1", 200, found({{{"name", "Bea"}}}));
  EXPECT_EQ(game.currentScene(), "scene_alert");
  EXPECT_TRUE(game.shows("No player found, please try again later."));
  EXPECT_EQ(globals.flashtype, "noplayerfound");
  EXPECT_EQ(n.creations(), 0u);
  EXPECT_EQ(globals.contentchanged, 0);
  ASSERT_TRUE(game.tap("OK"));
  EXPECT_EQ(game.currentScene(), "scene_menu");
}

TEST_F(PlayerTest, ASearchThatFailsOrIsNotUnderstoodChangesNothing) {
  struct Case {
    const char* name;
    int status;  // 0: no reply at all
    std::string body;
  } cases[] = {
      {"no reply", 0, ""},
      {"not JSON", 200, "<html>busy</html>"},
      {"no items", 200, R"({"error":true})"},
      {"items not a list", 200, R"({"items":{"id":"9"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    globals.flashtext.reset();
    globals.randomsid.reset();
    ASSERT_TRUE(game.tap("Stranger"));
    if (c.status == 0)
      game.failRequest("players/newplayer/1");
    else
      game.replyText("players/newplayer/1", c.status, c.body);
    EXPECT_EQ(game.currentScene(), "scene_player");
    EXPECT_FALSE(globals.flashtext);
    EXPECT_FALSE(globals.randomsid);
    EXPECT_EQ(n.creations(), 0u);
  }
}

TEST_F(PlayerTest, OnlyTheLatestSearchActsAndOnlyWhileTheScreenShows) {
  ASSERT_TRUE(game.tap("Stranger"));
  const auto first = game.open("players/newplayer/1");
  ASSERT_TRUE(game.tap("Stranger"));  // each press sends a new search
  ASSERT_EQ(game.made("players/newplayer/1").size(), 2u);

  game.network().complete(first->id, 200, found({opponent("9", "Bea")}).dump());
  game.advance(0);
  EXPECT_EQ(game.currentScene(), "scene_player");
  EXPECT_EQ(n.creations(), 0u);
  game.reply("players/newplayer/1", 200, found({opponent("12", "Cy")}));
  EXPECT_EQ(globals.randomsname, "Cy");
  EXPECT_EQ(n.creations(), 1u);
  game.reply("api/v1/gamesessions", 200, made());
  EXPECT_EQ(game.currentScene(), "scene_alert");

  // A search the player walked away from starts no game.
  game.goTo("scene_player");
  ASSERT_TRUE(game.tap("Stranger"));
  game.app().tapNamed("images/optionsButton.png");
  EXPECT_EQ(game.currentScene(), "scene_menu");
  game.reply("players/newplayer/1", 200, found({opponent("13", "Di")}));
  EXPECT_EQ(game.currentScene(), "scene_menu");
  EXPECT_EQ(n.creations(), 1u);
  EXPECT_EQ(globals.randomsname, "Cy");

  // Nor does a creation answered after the player left: the list is marked for fetching, and the
  // player stays where they went.
  game.goTo("scene_player");
  ASSERT_TRUE(game.tap("Stranger"));
  game.reply("players/newplayer/1", 200, found({opponent("13", "Di")}));
  game.app().tapNamed("images/optionsButton.png");
  globals.contentchanged = 0;
  game.reply("api/v1/gamesessions", 200, made());
  EXPECT_EQ(game.currentScene(), "scene_menu");
  EXPECT_EQ(globals.contentchanged, 1);
}

TEST_F(PlayerTest, CornerButtonsAndTheBackKey) {
  game.app().tapNamed("images/optionsButton.png");
  EXPECT_EQ(game.currentScene(), "scene_menu");
  game.goTo("scene_player");
  game.app().tapNamed("images/shareButton.png");
  EXPECT_EQ(game.currentScene(), "scene_sharemenu");
  EXPECT_EQ(game.soundsPlayed(), (std::vector<std::string>{"clickSound", "clickSound"}));
  game.goTo("scene_player");
  game.app().key("back");
  EXPECT_EQ(game.currentScene(), "scene_menu");
}

}  // namespace
