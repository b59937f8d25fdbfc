// The menu's challenge alerts (one panel at a time, each answer sent) and the inventory reply.
#include "menu_fixture.h"

using namespace menutest;
using namespace nlohmann::literals;

namespace {

// Bea (7) challenges the player, who is in seat 2.
json challenge(const std::string& id) {
  // Seat 2 makes Bea player1, the one who challenges, and the signed-in player "1" player2, the
  // one who must answer.
  return session(id, "0", 2, player("7", "Bea"));
}
// Cy (8) has accepted the player's challenge.
json accepted(const std::string& id) {
  // Seat 1 makes the player player1, so this is their own challenge, with status "1" where an open
  // one has "0".
  return session(id, "1", 1, player("8", "Cy"));
}

// Counts from the start of the game, so a test with two panels expects 1 and then 2, not 1 each
// time.
int alertSounds(TestGame& game) {
  int n = 0;
  for (const auto& sound : game.soundsPlayed()) n += sound == "alertSound";
  return n;
}

// The bodies of the answers sent so far, in sending order; a request without a body counts as an
// empty string. The method is checked with EXPECT because ASSERT cannot be used in a function that
// returns a value.
std::vector<std::string> answers(TestGame& game) {
  std::vector<std::string> bodies;
  for (const auto& request : game.made("gamesessions/alertaction")) {
    EXPECT_EQ(request.method, "POST");
    bodies.push_back(request.body.value_or(""));
  }
  return bodies;
}

// The menu after its check, with `alerts` as the alerts reply.
struct AlertsGame : MenuGame {
  explicit AlertsGame(const std::vector<json>& alerts) {
    // The check has to pass before the alerts are answered. The inventory and sessions requests
    // are left open here, for the tests that need them to answer.
    checkOnly();
    game.reply("gamesessions/alerts/1", 200, {{"items", json(alerts)}});
  }
};

}  // namespace

TEST(MenuAlerts, TwoAlertsShowOneAfterTheOtherAndSendAnAnswerEach) {
  AlertsGame m({challenge("31"), accepted("32")});
  EXPECT_TRUE(m.game.shows("Bea wants to make you famous"));
  EXPECT_TRUE(m.game.shows("The category is Film stars"));
  EXPECT_FALSE(m.game.shows("Cy has accepted your challenge"));
  EXPECT_EQ(alertSounds(m.game), 1);
  // Showing a panel sends nothing; an answer leaves only when a button is tapped.
  EXPECT_TRUE(answers(m.game).empty());

  ASSERT_TRUE(m.game.tap("Accept"));
  EXPECT_FALSE(m.game.shows("Bea wants to make you famous"));
  EXPECT_TRUE(m.game.shows("Cy has accepted your challenge"));
  EXPECT_TRUE(m.game.shows("You will go first"));
  EXPECT_EQ(alertSounds(m.game), 2);

  ASSERT_TRUE(m.game.tap("OK"));
  EXPECT_FALSE(m.game.shows("Cy has accepted your challenge"));
  EXPECT_EQ(alertSounds(m.game), 2);
  // Accepting Bea's challenge sends started=0, while the OK on Cy's acceptance sends started=1.
  // The order is that of the taps, which is also the order of the reply.
  EXPECT_EQ(answers(m.game),
            (std::vector<std::string>{"gsid=31&status=1&started=0", "gsid=32&status=1&started=1"}));
  EXPECT_EQ(m.game.made("gamesessions/alertaction")[0].headers, *globals.authheads);
}

// The picture stands square between the texts and the buttons: 130 points, or less when long
// names leave less room.
TEST(MenuAlerts, TheChallengesPictureFitsBetweenTheTextsAndTheButtons) {
  const struct Case {
    const char* name;
    const char* topic;
    // Whether the picture keeps its full 130 points; the long name and topic of the second case
    // must make it smaller.
    bool full;
  } cases[] = {
      {"Bea", "Film stars", true},
      {"Bartholomew Maximilian Fitzgerald", "Famous painters of the nineteenth century", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AlertsGame m(std::vector<json>{session("31", "0", 2, player("7", c.name), "4", c.topic)});
    auto& ui = m.game.app().ui();
    const auto picture = ui.findNamed("challengepicture")->contentBounds();
    const auto topic = ui.find(std::string("The category is ") + c.topic)->contentBounds();
    EXPECT_EQ(picture.width, picture.height);
    // Checks both ways: exactly 130 when there is room, and any other width when there is not. The
    // bounds below keep the smaller one from shrinking to nothing or running into its neighbours.
    EXPECT_EQ(picture.width == 130, c.full);
    EXPECT_GT(picture.width, 40);  // still a picture
    EXPECT_NEAR(picture.center().x, platform::kContentWidth / 2, 0.5);
    EXPECT_GT(picture.y, topic.bottom());
    for (const char* button : {"accept", "decline"})
      EXPECT_LT(picture.bottom(), ui.findNamed(button)->contentBounds().y) << button;
  }
}

TEST(MenuAlerts, DeclineAsksTheServerToDeleteTheSession) {
  AlertsGame m(std::vector<json>{challenge("31")});
  ASSERT_TRUE(m.game.tap("Decline"));
  // The same fields as an acceptance, with deleteme=1 added to end the session.
  EXPECT_EQ(answers(m.game), std::vector<std::string>{"gsid=31&status=1&started=0&deleteme=1"});
  EXPECT_FALSE(m.game.shows("Bea wants to make you famous"));
}

TEST(MenuAlerts, RepliesWithNothingToShow) {
  const std::pair<const char*, std::string> cases[] = {
      {"empty items", R"({"items": []})"},
      {"no items", R"({"error": false})"},
      {"not JSON", "oops"},
      {"other kinds only",  // the player's own challenge still open, someone else's session
       json{{"items", {session("33", "0", 1), session("34", "2", 2)}}}.dump()},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    MenuGame m;
    m.checkOnly();
    m.game.replyText("gamesessions/alerts/1", 200, body);
    // A challenge would bring Accept and an accepted one OK, so neither button and no sound
    // together mean that no panel of either kind came up.
    EXPECT_EQ(alertSounds(m.game), 0);
    EXPECT_FALSE(m.game.shows("Accept"));
    EXPECT_FALSE(m.game.shows("OK"));
  }
}

TEST(MenuAlerts, EveryReplyStartsFromItsFirstEntry) {
  AlertsGame m({challenge("31"), challenge("35")});
  m.game.advance(1000);
  m.leaveAndReturn();
  m.checkOnly();
  m.game.reply("gamesessions/alerts/1", 200, {{"items", json::array({accepted("32")})}});
  // The first reply's panel went with it; the new one shows its only entry.
  EXPECT_TRUE(m.game.shows("Cy has accepted your challenge"));
  EXPECT_FALSE(m.game.shows("Bea wants to make you famous"));
  ASSERT_TRUE(m.game.tap("OK"));
  // Sessions 31 and 35 were left unanswered when the menu was left, and nothing was sent for them.
  EXPECT_EQ(answers(m.game), std::vector<std::string>{"gsid=32&status=1&started=1"});
  // Both old challenges are Bea's, so this also shows that 35, still waiting in the first reply,
  // does not follow Cy's panel.
  EXPECT_FALSE(m.game.shows("Bea wants to make you famous"));
}

TEST(MenuAlerts, PanelKeepsTouchesFromTheListBeneath) {
  MenuGame m;
  m.checkOnly();
  m.game.reply("gamesessions/fetch/1", 200, {{"items", json::array({session("21", "1", 1)})}});
  m.game.reply("gamesessions/alerts/1", 200, {{"items", json::array({challenge("31")})}});
  m.game.app().tapAt(160, 200);
  EXPECT_EQ(m.game.currentScene(), "scene_menu");
}

TEST(MenuInventory, RepliesSetTheStateAndTheCounters) {
  struct Case {
    const char* name;
    std::string body;
    int coincount, bombcount;
    std::string coinText, bombText;
  };
  globals.bombcount = 0;
  const Case cases[] = {
      {"coins and bombs",
       R"({"items": [{"item": {"name": "coins"}, "value": "55"},
                     {"item": {"name": "bombs"}, "value": "4"}]})",
       55, 4, "55", "4"},
      {"no coins entry", R"({"items": [{"item": {"name": "bombs"}, "value": "3"}]})", 10, 3, "",
       "3"},
      {"other names only", R"({"items": [{"item": {"name": "hats"}, "value": "9"}]})", 10, 0, "",
       "0"},
      {"no items", R"({"error": true})", 77, 0, "", "0"},  // what the game knew stays
      {"not JSON", "<html>", 77, 0, "", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MenuGame m;
    // 77 marks a count nobody touched: a reply with items but no coins entry sets 10, while one
    // without items, or one that cannot be read, leaves 77.
    globals.coincount = 77;
    m.checkOnly();
    m.game.replyText("inventories/player/1", 200, c.body);
    EXPECT_EQ(globals.coincount, c.coincount);
    EXPECT_EQ(globals.bombcount, c.bombcount);
    // The coin counter stays blank unless the reply names coins, even where the count is 10 or 77;
    // the bomb counter shows a number in every case, "0" included.
    EXPECT_EQ(m.counter("coincounter"), c.coinText);
    EXPECT_EQ(m.counter("bombcounter"), c.bombText);
  }
}

TEST(MenuInventory, FailedReplyKeepsTheLastKnownCoins) {
  MenuGame m;
  globals.coincount = 77;
  m.checkOnly();
  // Here the request itself fails, where the cases above answer with status 200 and an unusable
  // body.
  m.game.failRequest("inventories/player/1");
  EXPECT_EQ(globals.coincount, 77);
}

TEST(MenuInventory, OwnedPaintInstallsTheExtraColoursOnce) {
  const json paint = R"({"items": [{"item": {"name": "paint"}, "value": "1"}]})"_json;
  MenuGame m;
  // The test needs the six basic colours to start from: the first reply then adds twelve, making
  // 18.
  ASSERT_EQ(globals.paintcolors.size(), 6u);
  m.checkOnly();
  m.game.reply("inventories/player/1", 200, paint);
  EXPECT_EQ(globals.extrapaint, 1);
  EXPECT_EQ(globals.paintcolors.size(), 18u);

  m.leaveAndReturn();
  m.checkOnly();
  m.game.reply("inventories/player/1", 200, paint);
  // Installing twice would give 30 colours. Comparing with a freshly built palette checks the
  // colours and their order as well as the number.
  auto expected = basicColors();
  installExtraColors(expected);
  EXPECT_EQ(globals.paintcolors, expected);
}

TEST(MenuInventory, PaintNotOwnedLeavesThePalette) {
  MenuGame m;
  const auto before = globals.paintcolors;
  m.checkOnly();
  // The entry is there but its value is "0": being listed is not the same as being owned.
  m.game.reply("inventories/player/1", 200,
               R"({"items": [{"item": {"name": "paint"}, "value": "0"}]})"_json);
  EXPECT_EQ(globals.extrapaint, 0);
  EXPECT_EQ(globals.paintcolors, before);
}

TEST(MenuCounters, ShowingTakesTheBombsAndCoinsAskedFor) {
  MenuGame m;
  // No inventory reply has come yet, so the coin counter is still blank.
  EXPECT_EQ(m.counter("coincounter"), "");
  m.game.goTo("scene_other");
  globals.bombcount = 6;
  globals.coincount = 42;
  // Asks the next showing to write the coin count; that showing sets it back to 0, as checked at
  // the end.
  globals.updatecoins = 1;
  m.game.goTo("scene_menu");
  EXPECT_EQ(m.counter("bombcounter"), "6");
  EXPECT_EQ(m.counter("coincounter"), "42");
  EXPECT_EQ(globals.updatecoins, 0);
}

// The notification of an accepted challenge brings its panel to the showing menu at once.
TEST(MenuAlerts, ANotificationOnTheShowingMenuAsksForTheAlertsAgain) {
  AlertsGame m({});
  // Answers the rest of the first round, so that the requests after the notification belong to a
  // new one.
  m.game.reply("inventories/player/1", 200, {{"items", json::array()}});
  m.replySessions({});
  m.game.push().fireNotification("It's your turn against Cy");
  // The menu was not left and no new check was answered: the notification alone opened this second
  // alerts request.
  m.game.reply("gamesessions/alerts/1", 200, {{"items", {accepted("32")}}});
  EXPECT_TRUE(m.game.shows("Cy has accepted your challenge"));
  // One fetch from the first showing and one from the notification, which renews the sessions list
  // too.
  EXPECT_EQ(m.game.made("gamesessions/fetch/1").size(), 2u);
}
