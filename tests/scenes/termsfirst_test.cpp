// The first-run terms: "I Agree" tells the game server and goes on to the menu once the server
// has taken it; until then no way leads to the game; the back key leaves without agreeing; the
// text box lives only while fully shown.
#include <functional>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "info_fixture.h"
#include "scenes/scene_names.h"
#include "scenes/texts.h"

using namespace info_test;

namespace {

const char* const kAgree = "players/termsagreed/7";

struct TermsFirstTest : ::testing::Test {
  TermsFirstTest() {
    stubScenes(game);
    // The id 7 is also the tail of kAgree, so the two must change together: the tests find, count
    // and answer the agreement request by that path.
    game.signedIn({{"id", "7"}, {"termsagreed", 0}});
    game.goTo("scene_termsfirst");
  }
  TestGame game;
};

TEST_F(TermsFirstTest, ShowsTheTermsInTheTextBoxAndTheBanner) {
  EXPECT_TRUE(game.shows("Terms and Conditions"));
  auto boxes = textBoxes(game);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->text(), texts::terms(game.settings().website, game.settings().supportEmail));
  EXPECT_TRUE(game.engine().ads().bannerShowing());
}

TEST_F(TermsFirstTest, AgreeSendsTheAgreementWithTheSignInHeadersThenClicks) {
  ASSERT_TRUE(game.tap("I Agree"));
  auto request = game.open(kAgree);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->method, "POST");
  EXPECT_EQ(request->headers.at("blobid"), "blob-1");
  EXPECT_EQ(request->headers.at("fbtoken"), "token-1");
  // Passes for a request with no body as well as for one whose body is empty; only a body with
  // content fails.
  EXPECT_FALSE(request->body && !request->body->empty());
  EXPECT_EQ(game.soundsPlayed(), std::vector<std::string>{"clickSound"});
  EXPECT_EQ(game.currentScene(), "scene_termsfirst");  // until the reply
  EXPECT_EQ(textBoxes(game).size(), 1u);
}

// The agreement goes out once; the button says so until the reply, which leads to the menu.
TEST_F(TermsFirstTest, AgreeSendsOnceWhileItIsOutThenGoesToTheMenu) {
  ASSERT_TRUE(game.tap("I Agree"));
  EXPECT_TRUE(game.shows("Please wait..."));
  // The tap fails because no button carries this label while the request is out. The next tap
  // finds the same button under its waiting label and succeeds as a touch, yet the counts below
  // stay at one request and one click.
  EXPECT_FALSE(game.tap("I Agree"));
  ASSERT_TRUE(game.tap("Please wait..."));
  EXPECT_EQ(game.made(kAgree).size(), 1u);
  EXPECT_EQ(game.soundsPlayed().size(), 1u);

  game.reply(kAgree, 200, {{"error", false}});
  EXPECT_EQ(game.currentScene(), "scene_menu");
  EXPECT_TRUE(textBoxes(game).empty());
  EXPECT_FALSE(game.engine().ads().bannerShowing());
}

// Only the server's word that it has the agreement lets the player on; any other answer, or
// none, says so on the screen and "I Agree" sends it again.
TEST_F(TermsFirstTest, OnlyATakenAgreementLeadsToTheMenu) {
  const char* const notSent =
      "Your agreement could not be sent. Please check your connection and try again.";
  struct Case {
    const char* name;
    int status;
    const char* body;  // null: no reply at all
  };
  const Case refused[] = {{"refused", 500, R"({"error":true})"},
                          {"an error that says all is well", 403, R"({"error":false})"},
                          {"said to have failed", 200, R"({"error":true})"},
                          {"not json", 200, "<html>"},
                          {"no reply", 0, nullptr}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(game.tap("I Agree"));
    if (c.body)
      game.replyText(kAgree, c.status, c.body);
    else
      game.failRequest(kAgree);
    EXPECT_EQ(game.currentScene(), "scene_termsfirst");
    EXPECT_TRUE(game.shows(notSent));
    EXPECT_TRUE(game.shows("I Agree"));
    EXPECT_EQ(textBoxes(game).size(), 1u);
    EXPECT_EQ(globals.termsagreed, 0);
  }
  EXPECT_EQ(game.made(kAgree).size(), std::size(refused));

  ASSERT_TRUE(game.tap("I Agree"));
  game.reply(kAgree, 200, {{"error", false}});
  EXPECT_EQ(game.currentScene(), "scene_menu");
  EXPECT_TRUE(textBoxes(game).empty());
  EXPECT_EQ(globals.termsagreed, 1);
  // A later visit starts without the old message.
  game.goTo("scene_termsfirst");
  EXPECT_FALSE(game.shows(notSent));
}

// Every way a player who has not agreed could take towards the game leads back to the terms:
// the back keys, the corner buttons, the settings' and the about page's rows, a late reply, a
// notification, the app coming back to the front, and any screen asked for by name.
TEST_F(TermsFirstTest, NoWayLeadsToTheGameBeforeAgreeing) {
  using Step = std::function<void(TestGame&)>;
  const std::pair<const char*, std::vector<Step>> ways[] = {
      {"back, then back again",
       {[](TestGame& g) { g.app().key("back"); }, [](TestGame& g) { g.app().key("back"); }}},
      {"back, then the settings' menu button",
       {[](TestGame& g) { g.app().key("back"); }, [](TestGame& g) { tapMenuButton(g); }}},
      {"back, then the settings' share button",
       {[](TestGame& g) { g.app().key("back"); }, [](TestGame& g) { tapShareButton(g); }}},
      {"back, About, then back",
       {[](TestGame& g) { g.app().key("back"); }, [](TestGame& g) { g.touchBegan("About"); },
        [](TestGame& g) { g.app().key("back"); }}},
      {"back, About, the terms page, its Back, then back",
       {[](TestGame& g) { g.app().key("back"); }, [](TestGame& g) { g.touchBegan("About"); },
        [](TestGame& g) { g.touchBegan("Terms and Conditions"); },
        [](TestGame& g) { g.tap("Back"); }, [](TestGame& g) { g.app().key("back"); }}},
      {"a notification and the app back in front", {[](TestGame& g) {
         g.push().fireNotification("Bea has made you famous! Guess who you are");
         g.advance(0);
         g.engine().system().resume();
         g.advance(31000);
       }}},
      {"an agreement answered after leaving, refused",
       {[](TestGame& g) { g.tap("I Agree"); }, [](TestGame& g) { g.app().key("back"); },
        [](TestGame& g) { g.replyText(kAgree, 500, "{}"); },
        [](TestGame& g) { g.app().key("back"); }}},
  };
  for (const auto& [name, steps] : ways) {
    SCOPED_TRACE(name);
    game.goTo("scene_termsfirst");
    for (const Step& step : steps) step(game);
    EXPECT_EQ(game.currentScene(), "scene_termsfirst");
  }

  for (std::string_view screen : scene::all) {
    SCOPED_TRACE(screen);
    game.goTo(std::string(screen));
    const bool open = screen == scene::fblogin || screen == scene::termsfirst ||
                      screen == scene::settings || screen == scene::about ||
                      screen == scene::terms || screen == scene::privacy ||
                      screen == scene::contact;
    EXPECT_EQ(game.currentScene(), open ? screen : std::string_view(scene::termsfirst));
    game.goTo("scene_termsfirst");
  }
  EXPECT_EQ(game.made("termsagreed").size(), 1u);  // only the one "I Agree" sent
}

TEST_F(TermsFirstTest, BackKeyLeavesForTheSettingsWithoutAgreeing) {
  game.app().key("back");
  EXPECT_EQ(game.currentScene(), "scene_settings");
  // The part without a player id is searched for here, so an agreement sent for some other id
  // would be caught too.
  EXPECT_TRUE(game.made("termsagreed").empty());
  EXPECT_TRUE(textBoxes(game).empty());
}

TEST_F(TermsFirstTest, AReplyAfterLeavingStillGoesToTheMenuAndLeavesNoBox) {
  ASSERT_TRUE(game.tap("I Agree"));
  game.app().key("back");
  ASSERT_EQ(game.currentScene(), "scene_settings");
  // The request outlives the screen that sent it. Its reply moves the player from the settings to
  // the menu, and must not bring back a text box for the terms screen already left.
  game.reply(kAgree, 200, {{"error", false}});
  EXPECT_EQ(game.currentScene(), "scene_menu");
  EXPECT_TRUE(textBoxes(game).empty());
}

}  // namespace
