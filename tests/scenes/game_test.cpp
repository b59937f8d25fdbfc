// The celebrity choice: the names drawn from the topic's questions, the run-long cache, "Refresh
// choices" and its busy flag, and the move to the drawing canvas.
#include <algorithm>
#include <functional>

#include "turn_fixture.h"

using namespace turntest;
using Names = std::vector<std::string>;

namespace {

// Ids start at 41 and names at "Star 1", so question i has id 40 + i. With n = 0 the items are an
// empty array, which is a valid reply and not a failure.
json questions(int n) {
  json items = json::array();
  for (int i = 1; i <= n; ++i)
    items.push_back({{"id", std::to_string(40 + i)}, {"value", "Star " + std::to_string(i)}});
  return {{"error", false}, {"items", items}};
}

// Starts on the celebrity choice, so a test begins with the request for topic "4" open and
// unanswered.
class Game : public TurnGame {
 public:
  Game() { game.goTo("scene_game"); }

  Names names() {
    // Sorting makes the result independent of the order in which the names were drawn. Duplicates
    // stay in, so a name offered twice can still be noticed.
    auto shown = shownBy("celebrity");
    std::sort(shown.begin(), shown.end());
    return shown;
  }
  // Counts requests ever made, answered or not; a draw from the cache leaves the number unchanged.
  std::size_t fetches() const { return game.made("questions/").size(); }
  void leaveAndReturn() {
    game.goTo("scene_menu");
    game.goTo("scene_game");
  }
};

}  // namespace

TEST(Game, FirstEntryFetchesTheTopicAndOffersThreeOfItsNames) {
  Game g;
  EXPECT_TRUE(g.game.shows("Choose a celebrity"));
  auto request = g.game.open("questions/4");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->method, "GET");
  // The headers are compared whole, so an extra header would fail as well as a missing one.
  EXPECT_EQ(request->headers, *globals.authheads);
  g.game.reply("questions/4", 200, questions(6));

  const Names names = g.names();
  ASSERT_EQ(names.size(), 3u);
  // rfind with position 0 can match only at the start, which makes this a test for the prefix.
  for (const auto& name : names) EXPECT_EQ(name.rfind("Star ", 0), 0u) << name;
  // The names are sorted, so equal ones would stand side by side and adjacent_find would meet
  // them.
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  EXPECT_EQ(globals.gotceleblist, std::vector<std::string>{"4"});
  ASSERT_EQ(globals.localceleblist.size(), 1u);
  // The cache keeps all six questions although three are shown, which lets a later draw offer
  // others.
  EXPECT_EQ(globals.localceleblist[0].questions.size(), 6u);
}

TEST(Game, ATopicWithFewQuestionsShowsAllOfThemAndNoMore) {
  const std::pair<int, Names> cases[] = {
      {0, {}}, {1, {"Star 1"}}, {2, {"Star 1", "Star 2"}}, {3, {"Star 1", "Star 2", "Star 3"}}};
  for (const auto& [count, shown] : cases) {
    SCOPED_TRACE(count);
    Game g;
    g.game.reply("questions/4", 200, questions(count));
    EXPECT_EQ(g.names(), shown);
    EXPECT_TRUE(g.game.shows("Refresh choices"));
    // "Refresh choices" draws from the same cached reply.
    ASSERT_TRUE(g.game.tap("Refresh choices"));
    // With three questions or fewer each draw has to take them all, so the refresh shows the same
    // set again.
    EXPECT_EQ(g.names(), shown);
    EXPECT_EQ(g.fetches(), 1u);
  }
}

TEST(Game, NamesStandFortyPointsApartBelowTheHeading) {
  Game g;
  g.game.reply("questions/4", 200, questions(3));
  auto buttons = g.named("celebrity");
  ASSERT_EQ(buttons.size(), 3u);
  // Positions are measured from the heading's lower edge, so the test holds wherever the heading
  // itself stands.
  const double heading = g.game.app().find("Choose a celebrity")->contentBounds().bottom();
  EXPECT_GT(buttons[0]->contentBounds().y, heading);
  for (std::size_t i = 1; i < buttons.size(); ++i)
    EXPECT_DOUBLE_EQ(buttons[i]->contentBounds().y - buttons[i - 1]->contentBounds().y, 40);
}

TEST(Game, ATopicFetchedOnceServesEveryLaterEntryAndSession) {
  Game g;
  g.game.reply("questions/4", 200, questions(6));
  g.leaveAndReturn();
  EXPECT_EQ(g.names().size(), 3u);
  // The cache goes by topic and not by game session: changing the session causes no fetch, while
  // changing the topic below does.
  globals.insession = "32";  // another game of the same topic
  g.leaveAndReturn();
  EXPECT_EQ(g.names().size(), 3u);
  EXPECT_EQ(g.fetches(), 1u);

  globals.chosentopic = "5";
  g.leaveAndReturn();
  // The names of topic "4" must not stand in while topic "5" is still loading.
  EXPECT_TRUE(g.names().empty());
  g.game.reply("questions/5", 200, questions(2));
  EXPECT_EQ(g.names(), (Names{"Star 1", "Star 2"}));
  EXPECT_EQ(globals.gotceleblist, (std::vector<std::string>{"4", "5"}));
}

TEST(Game, RefreshIsIgnoredUntilTheNewNamesHaveAppeared) {
  Game g;
  // Failing the first request leaves the cache empty, so the refresh has to go to the server and
  // the busy flag has time to matter.
  g.game.failRequest("questions/4");
  ASSERT_TRUE(g.game.tap("Refresh choices"));
  EXPECT_EQ(g.fetches(), 2u);
  ASSERT_TRUE(g.game.tap("Refresh choices"));  // busy: nothing more is asked
  EXPECT_EQ(g.fetches(), 2u);
  g.game.reply("questions/4", 200, questions(6));
  EXPECT_EQ(g.names().size(), 3u);
  // A refresh that works again shows that the reply cleared the flag; the count stays at 2 because
  // the topic is now cached.
  ASSERT_TRUE(g.game.tap("Refresh choices"));  // drawn from the cache at once
  EXPECT_EQ(g.names().size(), 3u);
  EXPECT_EQ(g.fetches(), 2u);
}

TEST(Game, AFailedQuestionsRequestShowsNoNamesCachesNothingAndLetsRefreshAskAgain) {
  const std::pair<const char*, std::function<void(TestGame&)>> cases[] = {
      {"no reply", [](TestGame& t) { t.failRequest("questions/4"); }},
      {"no such topic",
       [](TestGame& t) {
         // This failure is proper JSON with a message from the server, yet the player sees the
         // same general text as for the other two.
         t.reply("questions/4", 404, {{"error", true}, {"message", "no such topic"}});
       }},
      {"not JSON", [](TestGame& t) { t.replyText("questions/4", 502, "<html>"); }},
  };
  for (const auto& [what, fail] : cases) {
    SCOPED_TRACE(what);
    Game g;
    fail(g.game);
    EXPECT_TRUE(g.names().empty());
    EXPECT_TRUE(g.game.shows("The celebrities could not be loaded. Please try again."));
    EXPECT_TRUE(globals.gotceleblist.empty());
    // Attempt 2 is tapped and fails again; attempt 3 is tapped and left open, so the reply after
    // the loop is its answer. Were the flag left set by a failure, the count would stop short of
    // the attempt number.
    for (int attempt = 2; attempt <= 3; ++attempt) {  // the busy flag never stays set
      ASSERT_TRUE(g.game.tap("Refresh choices"));
      EXPECT_EQ(g.fetches(), static_cast<std::size_t>(attempt));
      if (attempt == 2) fail(g.game);
    }
    g.game.reply("questions/4", 200, questions(4));
    EXPECT_EQ(g.names().size(), 3u);
    // A successful reply also takes the error text of the earlier attempts away.
    EXPECT_FALSE(g.game.shows("The celebrities could not be loaded. Please try again."));
  }
}

TEST(Game, AReplyAfterLeavingIsCachedButDrawsNothingLate) {
  Game g;
  g.game.goTo("scene_menu");
  // The scene has been left, so the reply may fill the cache but must not draw. The next entry
  // then shows three names without a second fetch.
  g.game.reply("questions/4", 200, questions(6));
  EXPECT_EQ(globals.gotceleblist, std::vector<std::string>{"4"});
  g.game.goTo("scene_game");
  EXPECT_EQ(g.names().size(), 3u);
  EXPECT_EQ(g.fetches(), 1u);
}

TEST(Game, ANewerDrawWinsOverAnOlderReply) {
  Game g;
  g.game.failRequest("questions/4");
  // The failed request cached nothing, so this entry asks again, and its request stays open
  // through the next change of scene.
  g.leaveAndReturn();  // a second request, the first still failed
  g.game.goTo("scene_menu");
  g.game.goTo("scene_game");
  ASSERT_EQ(g.fetches(), 3u);
  // The older open request is answered first. Its single question becomes the cached list of topic
  // "4", but its visit has ended, so no names appear.
  g.game.reply("questions/4", 200, questions(1));  // the second visit's: cached, not drawn
  EXPECT_TRUE(g.names().empty());
  // The topic already has a list, so the five questions do not replace it. The draw uses the one
  // cached question, hence "Star 1" alone.
  g.game.reply("questions/4", 200, questions(5));  // this visit's: drawn from the topic's list
  EXPECT_EQ(g.names(), (Names{"Star 1"}));
}

TEST(Game, TappingANameOpensTheCanvasWithItsQuestionAndNoSound) {
  Game g;
  g.game.reply("questions/4", 200, questions(1));
  ASSERT_TRUE(g.game.tap("Star 1"));
  EXPECT_EQ(g.game.currentScene(), "scene_draw");
  ASSERT_EQ(g.entered["scene_draw"].size(), 1u);
  const auto& params = g.entered["scene_draw"][0];
  EXPECT_EQ(params.string("celebname"), "Star 1");
  // The id travels with the name: "Star 1" was built with id 41.
  EXPECT_EQ(params.string("question_id"), "41");
  EXPECT_TRUE(g.game.soundsPlayed().empty());
}

TEST(Game, BackKeyAndMenuButtonLeadToTheMenuAndSendNothing) {
  Game g;
  g.game.reply("questions/4", 200, questions(3));
  g.game.app().key("back");
  EXPECT_EQ(g.game.currentScene(), "scene_menu");
  g.game.goTo("scene_game");
  ASSERT_TRUE(g.game.tapNamed("images/optionsButton.png"));
  EXPECT_EQ(g.game.currentScene(), "scene_menu");
  EXPECT_EQ(g.game.soundsPlayed(), std::vector<std::string>{"clickSound"});
  // One request in all: the questions of the first entry. The second entry used the cache, and
  // neither way out sent anything.
  EXPECT_EQ(g.game.network().requests().size(), 1u);
}

TEST(Game, ANameTooLongForItsLineIsSetSmallerToFit) {
  Game g;
  const std::string name = "Wilhelmina Featherstonehaugh-Cholmondeley";
  // This reply has no "error" field and is still accepted, unlike the guess scene's content reply,
  // which needs it.
  g.game.reply("questions/4", 200, {{"items", json::array({json{{"id", "9"}, {"value", name}}})}});
  auto* shown = g.game.app().find(name);
  ASSERT_TRUE(shown);
  EXPECT_LE(shown->contentBounds().width, 300);
  ASSERT_TRUE(g.game.tap(name));
  // Only the type size changes. The canvas still receives the full name, neither shortened nor
  // broken.
  EXPECT_EQ(g.entered["scene_draw"].at(0).string("celebname"), name);
}
