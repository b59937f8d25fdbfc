// "Remove game": a game's row swiped to the left offers it, the player is asked first, and the
// row goes when the server has ended the game (or had already); and what a 429 says, for a
// player's request and for a sign-in.
#include <gtest/gtest.h>

#include "api/protocol.h"
#include "menu_fixture.h"

namespace {

using menutest::MenuGame;
using menutest::player;
using menutest::session;
using Rows = std::vector<std::string>;

// The middle of row `index` of the list, on screen: the scroll area starts below the corner
// buttons, the list below "New Game" and the heading.
constexpr double kFirstRowMiddle = 46 + 96 + 28, kRowHeight = 56;

void swipeLeft(MenuGame& m, int index) {
  const double y = kFirstRowMiddle + index * kRowHeight;
  m.game.app().drag(280, y, 120, y, 6);
}

// Two games listed, Bea's and Cy's, and a swipe on Cy's row: the button it shows.
MenuGame& listedAndSwiped(MenuGame& m) {
  m.listed({session("21", "1", 1), session("22", "3", 2, player("8", "Cy"))});
  swipeLeft(m, 1);
  return m;
}

TEST(MenuRemove, ASwipeOffersItAndTheGameGoesOnlyWhenThePlayerConfirms) {
  struct Case {
    const char* what;
    int answer;       // the alert's button: 1 "Remove game", 2 "Cancel"
    int status;       // the server's reply to the removal
    Rows rowsAfter;   // once the reply is in
    bool failedSaid;  // "The game could not be removed"
  };
  const Case cases[] = {
      {"confirmed", 1, 200, {"make Bea famous"}, false},
      {"gone already: the other player removed it", 1, 404, {"make Bea famous"}, false},
      {"the server failed", 1, 500, {"make Bea famous", "Guess who Cy's turned you into"}, true},
      {"cancelled", 2, 0, {"make Bea famous", "Guess who Cy's turned you into"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MenuGame m;
    listedAndSwiped(m);
    ASSERT_TRUE(m.game.shows("Remove game"));
    // Only the swiped row offers it, and the swipe opened nothing.
    EXPECT_EQ(m.game.count("Remove game"), 1u);
    EXPECT_EQ(m.game.currentScene(), "scene_menu");
    ASSERT_TRUE(m.game.tap("Remove game"));
    EXPECT_EQ(m.game.currentScene(), "scene_menu");
    const auto alerts = m.game.app().alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Remove this game?");
    EXPECT_EQ(alerts[0].message,
              "Your game with Cy ends for both of you, and cannot be played on.");
    EXPECT_EQ(alerts[0].buttons, (std::vector<std::string>{"Remove game", "Cancel"}));
    // Nothing is sent before the player says so.
    EXPECT_TRUE(m.game.made("gamesessions/alertaction").empty());
    ASSERT_TRUE(m.game.app().answerAlert(c.answer));
    EXPECT_FALSE(m.game.shows("Remove game"));
    if (c.status) {
      const auto sent = m.game.open("gamesessions/alertaction");
      ASSERT_TRUE(sent);
      EXPECT_EQ(sent->method, "POST");
      EXPECT_EQ(sent->body.value_or(""), "gsid=22&deleteme=1");
      m.game.reply("gamesessions/alertaction", c.status, {{"error", c.status >= 400}});
    } else {
      EXPECT_TRUE(m.game.made("gamesessions/alertaction").empty());
    }
    EXPECT_EQ(m.rows(), c.rowsAfter);
    const auto said = m.game.app().alerts();
    EXPECT_EQ(!said.empty() && said[0].title == "The game could not be removed", c.failedSaid);
    // The list is rebuilt from what is kept, with no request.
    EXPECT_EQ(m.fetches(), 1u);
  }
}

TEST(MenuRemove, ASwipeBackOrOnAnotherRowTakesTheOfferAway) {
  MenuGame m;
  listedAndSwiped(m);
  swipeLeft(m, 0);
  EXPECT_EQ(m.game.count("Remove game"), 1u);
  const double y = kFirstRowMiddle;
  m.game.app().drag(120, y, 280, y, 6);
  EXPECT_FALSE(m.game.shows("Remove game"));
  // A tap on a row still opens its game.
  ASSERT_TRUE(m.game.tap("make Bea famous"));
  EXPECT_EQ(m.game.currentScene(), "scene_game");
}

TEST(MenuRemove, A429SaysWhenToTryAgain) {
  struct Case {
    const char* retryAfter;
    const char* when;
  };
  const Case cases[] = {{"", "in a moment"},
                        {"45", "in a minute"},
                        {"1500", "in about 25 minutes"},
                        {"3600", "in about 60 minutes"},
                        {"86400", "in about 24 hours"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.retryAfter);
    MenuGame m;
    m.passCheck();
    const auto fetch = m.game.open("gamesessions/fetch/1");
    ASSERT_TRUE(fetch);
    platform::Headers headers;
    if (*c.retryAfter) headers["retry-after"] = c.retryAfter;
    m.game.network().complete(fetch->id, 429, R"({"error": true, "message": "slow"})", headers);
    auto alerts = m.game.app().alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Not so fast!");
    EXPECT_EQ(alerts[0].message,
              std::string("Quillora lets each player make only so many moves in a while. Please "
                          "try again ") +
                  c.when + ".");
    m.game.app().answerAlert(1);
    // A sign-in refused is the network's, not the player's.
    api::PlayerLookup lookup;
    lookup.fbid = "1001";
    lookup.fbtoken = "token-1";
    api::findPlayerByFb(lookup, {});
    const auto signIn = m.game.open("players/findbyfb/1001");
    ASSERT_TRUE(signIn);
    m.game.network().complete(signIn->id, 429, "{}", headers);
    alerts = m.game.app().alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message,
              std::string("Too many sign-ins were tried from this network. Please try again ") +
                  c.when + ".");
    // Another refusal while it shows says nothing more.
    m.game.advance(30000);
    const auto again = m.game.open("gamesessions/fetch/1");
    ASSERT_TRUE(again);
    m.game.network().complete(again->id, 429, "{}", headers);
    EXPECT_EQ(m.game.app().alerts().size(), 1u);
  }
}

}  // namespace
