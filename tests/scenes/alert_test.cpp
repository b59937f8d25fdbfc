// The notice screen: the message of the current notice, "Share" beside "OK" only under the
// notice that a drawing was sent, where "OK" leads for each kind, and the share it posts.
#include "globals.h"
#include "platform/scene.h"
#include "test_game.h"

namespace {

// Compared as a whole: the same words without the "!" bring no "Share", as a case below shows.
constexpr const char* kDrawingSent = "Drawing sent, now wait for them to guess!";

// Signs in and gives the screens a notice can lead to plain scenes, so a test checks only the name
// of the scene it lands on. The notice travels in globals, so a test sets it first and enters
// scene_alert afterwards.
struct AlertTest : ::testing::Test {
  AlertTest() {
    for (const char* name : {"scene_menu", "scene_gallery", "scene_other"})
      game.engine().scenes().add(name, [] { return std::make_unique<platform::Scene>(); });
    game.signedIn();
  }

  void notice(const std::string& type, const std::string& text, const std::string& next) {
    globals.flashtype = type;
    globals.flashtext = text;
    globals.nextaction = next;
  }
  // A drawing of "Ada" uploaded at `link`, as the drawing canvas leaves it.
  void drawingSent(const std::string& link = "uploads/c/ab/drawing.jpg") {
    // The caption of a share is made from `justdrew` and its picture from `picalertlink`, so both
    // are set along with the notice.
    notice("informing", kDrawingSent, "menu");
    globals.justdrew = "Ada";
    globals.picalertlink = globals.baseurl + link;
  }
  platform::DisplayObject* button(const char* label) { return game.app().find(label); }

  TestGame game;
};

TEST_F(AlertTest, ShareStandsBesideOkOnlyForTheDrawingSentText) {
  struct Case {
    const char* type;
    std::string text;
    bool share;
  } cases[] = {
      {"informing", kDrawingSent, true},
      {"playerfound", kDrawingSent, true},  // the text decides, not the kind
      {"informing", "A game session has now been started with Bea", false},
      {"noplayerfound", "No player found, please try again later.", false},
      {"informing", "Drawing sent, now wait for them to guess", false},
      {"informing", "", false},
  };
  // Each round leaves for scene_other at its end, so the next one enters the notice screen afresh.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    notice(c.type, c.text, "menu");
    game.goTo("scene_alert");  // entered again with its view kept: the current notice shows
    if (!c.text.empty()) {
      EXPECT_TRUE(game.shows(c.text));
    }
    ASSERT_TRUE(button("OK"));
    EXPECT_EQ(game.shows("Share"), c.share);
    // Beside "Share", "OK" ends before it starts and stands at the same height. Alone it is
    // centred on x = 160: a button 100 wide would start at 110.
    const auto ok = button("OK")->contentBounds();
    if (c.share) {
      const auto share = button("Share")->contentBounds();
      EXPECT_LT(ok.x + ok.width, share.x);
      EXPECT_EQ(share.y, ok.y);
    } else {
      EXPECT_DOUBLE_EQ(ok.x + ok.width / 2, 160);
    }
    EXPECT_TRUE(game.engine().ads().bannerShowing());
    game.goTo("scene_other");
    EXPECT_FALSE(game.engine().ads().bannerShowing());
  }
}

// `nextAfter` is what `nextaction` holds once "OK" was tapped. Under "noplayerfound" a "gallery"
// is overwritten with "menu"; the other kinds leave it as it was.
TEST_F(AlertTest, OkLeadsWhereTheNoticeSaysButNobodyFoundAlwaysLeadsToTheMenu) {
  struct Case {
    const char* type;
    const char* next;
    const char* scene;
    const char* nextAfter;
  } cases[] = {
      {"informing", "menu", "scene_menu", "menu"},
      {"informing", "gallery", "scene_gallery", "gallery"},
      {"playerfound", "gallery", "scene_gallery", "gallery"},
      {"noplayerfound", "gallery", "scene_menu", "menu"},
      {"noplayerfound", "menu", "scene_menu", "menu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.next);
    notice(c.type, "A notice", c.next);
    game.goTo("scene_alert");
    // Counted after the screen is entered, so that only the tap's own sound makes the difference
    // of one.
    const auto sounds = game.soundsPlayed().size();
    ASSERT_TRUE(game.tap("OK"));
    EXPECT_EQ(game.currentScene(), c.scene);
    EXPECT_EQ(globals.nextaction, c.nextAfter);
    EXPECT_EQ(game.soundsPlayed().size(), sounds + 1);
    EXPECT_EQ(game.soundsPlayed().back(), "clickSound");
  }
}

TEST_F(AlertTest, TheBackKeyLeadsToTheMenuForEveryKind) {
  for (const char* type : {"informing", "playerfound", "noplayerfound"}) {
    SCOPED_TRACE(type);
    // "gallery" is asked for on purpose: landing on the menu then shows that the back key does not
    // follow `nextaction`.
    notice(type, "A notice", "gallery");
    game.goTo("scene_alert");
    game.app().key("back");
    EXPECT_EQ(game.currentScene(), "scene_menu");
  }
}

TEST_F(AlertTest, ShareOpensTheFeedDialogWithTheSocialPictureAndStays) {
  drawingSent();
  game.goTo("scene_alert");
  const auto sounds = game.soundsPlayed().size();
  ASSERT_TRUE(game.tap("Share"));
  EXPECT_EQ(game.currentScene(), "scene_alert");
  EXPECT_EQ(game.soundsPlayed().size(), sounds);  // no sound for "Share"

  const auto dialogs = game.facebook().callsOf("dialog");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].target, "feed");
  const std::string site = game.settings().website;
  // The whole map is compared, so a parameter too many fails as well as one missing. The picture
  // is the drawing's address with "social/" put before the file name: uploads/c/ab/drawing.jpg
  // becomes uploads/c/ab/social/drawing.jpg.
  EXPECT_EQ(dialogs[0].params,
            (platform::FacebookParams{
                {"app_id", game.settings().fbAppId},
                {"redirect_uri", site},
                {"link", site},
                {"picture", globals.baseurl + "uploads/c/ab/social/drawing.jpg"},
                {"name", "I made someone famous!"},
                {"caption", "I drew them as Ada"},
                {"description", "Quillora is the drawing game where you become a celebrity!"}}));
  EXPECT_TRUE(game.facebook().callsOf("request").empty());

  // Whatever the dialog reports changes nothing; "Share" again opens it again.
  platform::FacebookEvent cancelled;
  // A dialog given up by the player arrives as an error event; the notice has to stay and "Share"
  // has to keep working.
  cancelled.type = "dialog";
  cancelled.isError = true;
  game.facebook().fire(cancelled);
  ASSERT_TRUE(game.tap("Share"));
  EXPECT_EQ(game.facebook().callsOf("dialog").size(), 2u);
  EXPECT_EQ(game.currentScene(), "scene_alert");
  EXPECT_TRUE(game.network().open().empty());  // nothing goes to the game server
}

TEST_F(AlertTest, WithFeedfbOtherThanOneTheDrawingIsPostedDirectly) {
  // With 0 here "Share" opens no dialog and sends a POST to me/feed, with the same picture and
  // caption as the dialog has.
  globals.feedfb = 0;
  drawingSent();
  game.goTo("scene_alert");
  ASSERT_TRUE(game.tap("Share"));
  EXPECT_TRUE(game.facebook().callsOf("dialog").empty());
  const auto posts = game.facebook().callsOf("request");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].target, "me/feed");
  EXPECT_EQ(posts[0].method, "POST");
  EXPECT_EQ(posts[0].params.at("picture"), globals.baseurl + "uploads/c/ab/social/drawing.jpg");
  EXPECT_EQ(posts[0].params.at("caption"), "I drew them as Ada");
  // "actions" is JSON carried as text inside a parameter. Both sides are parsed, so spacing and
  // the order of keys do not matter.
  EXPECT_EQ(nlohmann::json::parse(posts[0].params.at("actions")),
            nlohmann::json::parse(R"([{"name":"Get it now","link":")" + game.settings().website +
                                  R"("}])"));
}

TEST_F(AlertTest, AVeryLongNoticeIsCutBeforeItIsLaidOut) {
  notice("informing", std::string(100000, 'w'), "menu");
  game.goTo("scene_alert");
  // 399 letters and the ellipsis make 400 characters in all, out of the 100,000 given.
  EXPECT_TRUE(game.shows(std::string(399, 'w') + "\u2026"));
}

}  // namespace
