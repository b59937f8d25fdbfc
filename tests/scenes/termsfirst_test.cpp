// The first-run terms: "I Agree" tells the game server and goes on to the menu whatever the
// reply; the back key leaves without agreeing; the text box lives only while fully shown.
#include "info_fixture.h"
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

TEST_F(TermsFirstTest, AnyReplyLeadsToTheMenuAndChangesNoState) {
  struct Case {
    const char* name;
    int status;
    const char* body;  // null: no reply at all
  };
  const Case cases[] = {
      {"refused", 500, R"({"error":true})"}, {"not json", 200, "<html>"}, {"no reply", 0, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before ended on the menu, so each case has to come back to the terms first.
    game.goTo("scene_termsfirst");
    ASSERT_TRUE(game.tap("I Agree"));
    // A null body chooses a failed request, so the status 0 of that case is never sent as a reply.
    if (c.body)
      game.replyText(kAgree, c.status, c.body);
    else
      game.failRequest(kAgree);
    EXPECT_EQ(game.currentScene(), "scene_menu");
    EXPECT_TRUE(textBoxes(game).empty());
    // Checked after each kind of reply: the screen moves on without recording the agreement in the
    // globals, even though it was asked for.
    EXPECT_EQ(globals.termsagreed, std::nullopt);
  }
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
