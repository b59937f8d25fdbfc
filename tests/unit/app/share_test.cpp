// What a share to Facebook says and where its picture is, and the notice screen's rules: which
// notice offers "Share" and where "OK" leads.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "globals.h"
#include "platform/facebook.h"
#include "platform/testing.h"
#include "play/notice.h"
#include "play/share.h"
#include "services.h"
#include "social/facebook_share.h"

namespace {

constexpr const char* kBase = "https://127.0.0.1:8443/api/v1/";

// kBase already ends in a slash, so a path must not begin with one.
std::string at(const std::string& path) {
  return kBase + path;
}

// Whole copies are appended, so a letter of several UTF-8 bytes is never split, and the byte
// length is times * text.size(): 32 copies of a two-byte letter make 64 bytes.
std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(SharePost, NameLineCaptionAndSocialPicture) {
  using play::Drawing;
  struct Case {
    const char* name;
    Drawing drawing;
    std::string celebrity, address;
    std::string nameLine, caption, picture;
  } cases[] = {
      {"my drawing: no closing mark", Drawing::Mine, "Ada Lovelace", at("uploads/c/ab/drawing.jpg"),
       "I made someone famous!", "I drew them as Ada Lovelace",
       at("uploads/c/ab/social/drawing.jpg")},
      {"a drawing of me ends with !", Drawing::OfMe, "Ada Lovelace", at("uploads/c/ab/drawing.jpg"),
       "Someone made me famous!", "This is me as Ada Lovelace!",
       at("uploads/c/ab/social/drawing.jpg")},
      {"an address without the drawing's name is used as it is", Drawing::Mine, "Bo",
       at("uploads/p/ab/photo.jpg"), "I made someone famous!", "I drew them as Bo",
       at("uploads/p/ab/photo.jpg")},
      {"only the file itself becomes its social version", Drawing::Mine, "Bo",
       at("uploads/drawing.jpg/c/drawing.jpg"), "I made someone famous!", "I drew them as Bo",
       at("uploads/drawing.jpg/c/social/drawing.jpg")},
      {"the longest name the game takes stays whole", Drawing::Mine, std::string(64, 'x'), "",
       "I made someone famous!", "I drew them as " + std::string(64, 'x'), ""},
      {"and with the closing mark", Drawing::OfMe, std::string(64, 'x'), "",
       "Someone made me famous!", "This is me as " + std::string(64, 'x') + "!", ""},
      {"64 bytes of two-byte letters", Drawing::OfMe, repeat("\u00EB", 32), "",
       "Someone made me famous!", "This is me as " + repeat("\u00EB", 32) + "!", ""},
      {"64 bytes of three-byte letters", Drawing::Mine, repeat("\u5BAE", 21) + "x", "",
       "I made someone famous!", "I drew them as " + repeat("\u5BAE", 21) + "x", ""},
      {"a longer name from the server is cut where the sheet would overflow", Drawing::OfMe,
       std::string(300, 'x'), "", "Someone made me famous!",
       "This is me as " + std::string(64, 'x') + "\u2026!", ""},
      {"the same for one's own drawing", Drawing::Mine, std::string(300, 'x'), "",
       "I made someone famous!", "I drew them as " + std::string(64, 'x') + "\u2026", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const play::FeedPost post = play::feedPost(c.drawing, c.celebrity, c.address);
    EXPECT_EQ(post.name, c.nameLine);
    EXPECT_EQ(post.caption, c.caption);
    EXPECT_EQ(post.picture, c.picture);
  }
}

// The longest caption, of the widest letters, shows whole on the feed sheet with everything
// else the sheet shows, and leaves its buttons on the screen.
TEST(SharePost, TheLongestCaptionFitsTheFeedSheet) {
  // One wide letter of a single byte and one of three bytes: the limit counts letters, so both
  // captions keep the same number of them although their byte sizes differ. Each pass builds its
  // own app, so no sheet is left over from the pass before.
  for (const char* letter : {"W", "\u5BAE"}) {
    SCOPED_TRACE(letter);
    platform::HeadlessApp app;
    platform::DesktopFacebookConfig config;
    config.graphBase = "https://127.0.0.1:8443/graph/";
    config.accessToken = "token";
    config.files = &app.engine().files();
    // Declared after app, so it is destroyed first, while the network, stage and files it was
    // handed still exist.
    auto facebook = platform::makeDesktopFacebook(app.network(), app.engine().stage(), config);
    facebook->login("fb-1", {});
    app.advance(0);
    const auto post =
        play::feedPost(play::Drawing::OfMe, repeat(letter, 500), at("uploads/c/ab/drawing.jpg"));
    // Makes sure the caption really was cut to its limit, since a shorter one would prove nothing
    // about the layout. The fixed part is 16 characters (14, the ellipsis and "!"), but size()
    // counts bytes and the ellipsis takes three, so that part adds 18. With 64 letters kept, "W"
    // gives 82 bytes and the three-byte letter 210.
    ASSERT_EQ(post.caption.size(), std::string("This is me as \u2026!").size() +
                                       (play::kCaptionChars - 16) * std::string(letter).size());
    facebook->showDialog("feed", play::feedDialog(post, "fb-1", "https://quillora.example/"));
    // The sheet fetches its picture over the network. The request is answered before anything is
    // measured, so the caption and buttons are checked with the picture in place.
    auto picture = app.network().open();
    ASSERT_EQ(picture.size(), 1u);
    app.network().complete(picture[0].id, 200, "\xFF\xD8\xFF\xD9");
    app.advance(0);
    ASSERT_TRUE(app.ui().findNamed("sheet picture"));
    EXPECT_TRUE(app.shows(post.caption, true));
    for (const char* button : {"Post", "Cancel"}) {
      const auto* shown = app.ui().findNamed(button);
      // Stops here if the button is missing, because the pointer is dereferenced on the next line.
      ASSERT_TRUE(shown) << button;
      const auto bounds = shown->contentBounds();
      // The lower edge is what counts: a caption that wraps onto more lines could push the buttons
      // down past the content height.
      EXPECT_LE(bounds.y + bounds.height, platform::kContentHeight) << button;
    }
  }
}

// The same post goes out in two forms. The dialog carries the app id and a redirect address, while
// the direct post has neither and adds an "actions" entry. Both map comparisons are exact, so an
// extra parameter fails the test just as a missing one does.
TEST(SharePost, DialogDirectPostAndAppRequestParameters) {
  const play::FeedPost post{"I made someone famous!", "I drew them as Bo", "https://p/social.jpg"};
  const std::string site = "https://quillora.example/";
  const std::string description = "Quillora is the drawing game where you become a celebrity!";
  EXPECT_EQ(play::feedDialog(post, "fb-1", site),
            (platform::FacebookParams{{"app_id", "fb-1"},
                                      {"redirect_uri", site},
                                      {"link", site},
                                      {"picture", "https://p/social.jpg"},
                                      {"name", "I made someone famous!"},
                                      {"caption", "I drew them as Bo"},
                                      {"description", description}}));

  auto direct = play::feedRequest(post, site);
  // The value is JSON held in a string. Parsing it before comparing keeps key order and spacing
  // from mattering, and erasing it afterwards lets the remaining parameters be compared as a
  // whole.
  const auto actions = nlohmann::json::parse(direct["actions"]);
  // The site is spliced between two raw strings, which gives a list of one object whose link is
  // the site.
  EXPECT_EQ(actions, nlohmann::json::parse(R"([{"name":"Get it now","link":")" + site + R"("}])"));
  direct.erase("actions");
  EXPECT_EQ(direct, (platform::FacebookParams{{"name", "I made someone famous!"},
                                              {"link", site},
                                              {"caption", "I drew them as Bo"},
                                              {"description", description},
                                              {"picture", "https://p/social.jpg"}}));

  EXPECT_EQ(play::appRequestDialog("fb-1"),
            (platform::FacebookParams{{"app_id", "fb-1"},
                                      {"message", "Get this drawing game and Quillora!"}}));
}

TEST(Share, AnAppRequestOpensItsDialogWithTheInvitationAndReadsNoOutcome) {
  platform::ScriptedFacebook facebook;
  resetGlobals();
  globals.FB_App_ID = "fb-1";
  services = Services{};
  share::appRequest();  // no plug-in: nothing to open
  services.facebook = &facebook;
  share::appRequest();
  // The count is asserted before calls()[0] is read, and also shows that one request opens one
  // dialog.
  ASSERT_EQ(facebook.calls().size(), 1u);
  EXPECT_EQ(facebook.calls()[0].kind, "dialog");
  EXPECT_EQ(facebook.calls()[0].target, "apprequests");
  EXPECT_EQ(facebook.calls()[0].params, play::appRequestDialog("fb-1"));
  // Drops the pointer to the local facebook object before that object goes out of scope.
  services = Services{};
}

// Each notice carries its type, its text and the action that "OK" follows. A name of 100 letters
// is cut to 31 and an ellipsis, so 32 characters of it are shown.
TEST(Notice, TheRequestsTheGameLeaves) {
  struct Case {
    const char* name;
    play::Notice notice;
    play::Notice expected;
  } cases[] = {
      {"drawing sent",
       play::drawingSent(),
       {"informing", "Drawing sent, now wait for them to guess!", "menu"}},
      {"session started",
       play::sessionStarted("Bob"),
       {"informing", "A game session has now been started with Bob", "menu"}},
      {"a long name is cut",
       play::sessionStarted(std::string(100, 'b')),
       {"informing", "A game session has now been started with " + std::string(31, 'b') + "\u2026",
        "menu"}},
      {"nobody found",
       play::noPlayerFound(),
       {"noplayerfound", "No player found, please try again later.", "menu"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.notice.flashtype, c.expected.flashtype);
    EXPECT_EQ(c.notice.flashtext, c.expected.flashtext);
    EXPECT_EQ(c.notice.nextaction, c.expected.nextaction);
  }
}

// The comparison is exact: a missing "!", a small first letter or a leading space each turn the
// offer off. The accepted text is the one drawingSent() carries, so rewording it in one place only
// would lose the "Share" button.
TEST(Notice, ShareOnlyForTheExactDrawingSentText) {
  EXPECT_TRUE(play::offersShare("Drawing sent, now wait for them to guess!"));
  for (const char* other :
       {"Drawing sent, now wait for them to guess", "drawing sent, now wait for them to guess!",
        " Drawing sent, now wait for them to guess!",
        "A game session has now been started with Bob", "No player found, please try again later.",
        ""})
    EXPECT_FALSE(play::offersShare(other)) << other;
}

// The next action is followed for "informing" and "playerfound". Other types, and a missing one,
// lead to the menu even when the action says "gallery", as does an action that is missing or
// empty.
TEST(Notice, WhereOkLeads) {
  using Text = std::optional<std::string>;
  struct Case {
    Text flashtype, nextaction;
    const char* scene;
  } cases[] = {
      {"informing", "menu", "scene_menu"},
      {"playerfound", "gallery", "scene_gallery"},
      {"informing", "settings", "scene_settings"},
      {"noplayerfound", "gallery", "scene_menu"},
      {"noplayerfound", std::nullopt, "scene_menu"},
      {"informing", std::nullopt, "scene_menu"},
      {"informing", "", "scene_menu"},
      {"something else", "gallery", "scene_menu"},
      {std::nullopt, "gallery", "scene_menu"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(play::okScene(c.flashtype, c.nextaction), c.scene)
        << c.flashtype.value_or("(none)") << " / " << c.nextaction.value_or("(none)");
  }
}

}  // namespace
