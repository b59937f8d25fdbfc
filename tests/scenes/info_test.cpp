// The about screen and the three text pages: where each entry and button leads, the back key,
// and the native text box that exists only while a page is fully shown.
#include "info_fixture.h"
#include "scenes/texts.h"

using namespace info_test;

namespace {

// GoogleTest builds a new fixture for each test, so sounds, scenes and banner state don't carry
// over between tests. The menu and share menu are stubbed here but scene_settings is not, so a
// move to settings runs whatever scene the game itself registers.
struct InfoTest : ::testing::Test {
  InfoTest() {
    stubScenes(game);
    game.signedIn();
  }
  TestGame game;
};

TEST_F(InfoTest, AboutListsThePagesUnderTheSettingsTitle) {
  game.goTo("scene_about");
  EXPECT_TRUE(game.shows("Settings"));
  // The whole vector is compared, so a reordered, missing or extra row fails as well as a changed
  // label.
  EXPECT_EQ(entryTexts(game),
            (std::vector<std::string>{"Terms and Conditions", "Privacy Policy", "Contact"}));
  EXPECT_TRUE(game.engine().ads().bannerShowing());
  game.app().key("back");
  EXPECT_EQ(game.currentScene(), "scene_menu");
  EXPECT_FALSE(game.engine().ads().bannerShowing());
}

struct Page {
  const char* entry;
  const char* scene;
  const char* title;
  std::string text;
};

// Expected texts are built from the running game's own settings, so they carry the same addresses
// as the screen under test.
std::vector<Page> pages(const Settings& settings) {
  return {{"Terms and Conditions", "scene_terms", "Terms and Conditions",
           texts::terms(settings.website, settings.supportEmail)},
          {"Privacy Policy", "scene_privacy", "Privacy Policy",
           texts::privacy(settings.website, settings.supportEmail)},
          {"Contact", "scene_contact", "Contact", texts::contact(settings.supportEmail)}};
}

TEST_F(InfoTest, EachEntryOpensItsPageAtOnceWithItsTextInTheBox) {
  for (const Page& page : pages(game.settings())) {
    SCOPED_TRACE(page.scene);
    game.goTo("scene_about");
    // Only the start of a touch is sent, with no release, so the page must open on the press
    // itself.
    ASSERT_TRUE(game.touchBegan(page.entry));
    EXPECT_EQ(game.currentScene(), page.scene);
    // Nothing resets the sounds between rounds, so this also requires the earlier rounds to have
    // been silent.
    EXPECT_TRUE(game.soundsPlayed().empty());
    EXPECT_TRUE(game.shows(page.title));
    auto boxes = textBoxes(game);
    // An assertion, because boxes[0] is read next. From the second round on, a count of one also
    // shows that the previous page's box is gone.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->text(), page.text);
    EXPECT_EQ(boxes[0]->contentBounds().width, 280);
    EXPECT_TRUE(game.engine().ads().bannerShowing());
  }
}

TEST_F(InfoTest, ContactNamesTheSupportAddress) {
  EXPECT_EQ(texts::contact("help@example.org"),
            "For all support queries please email us at the following address:\n\n"
            "help@example.org");
}

TEST_F(InfoTest, TermsAndPrivacyCarryTheAddressesOfTheSettings) {
  const std::string terms = texts::terms("https://site.example/", "help@example.org");
  const std::string privacy = texts::privacy("https://site.example/", "help@example.org");
  for (const std::string* text : {&terms, &privacy}) {
    EXPECT_NE(text->find("https://site.example/"), std::string::npos);
    EXPECT_NE(text->find("help@example.org"), std::string::npos);
  }
  // The inner find locates the first blank line and the outer one the second; each +2 steps over
  // the two newlines. With "A\n\nB\n\nQ" they find 1 and 4, giving 6, the index of Q.
  EXPECT_EQ(terms.find("Quillora Terms and Conditions\n"),
            terms.find("\n\n", terms.find("\n\n") + 2) + 2);  // after the two opening blocks
  EXPECT_NE(terms.find("laws of the United Kingdom"), std::string::npos);
  // With a start position of 0, rfind can match only at index 0, making this a "starts with"
  // check.
  EXPECT_EQ(privacy.rfind("Quillora Privacy Policy\n\n", 0), 0u);
}

TEST_F(InfoTest, HeadingsStandApartFromTheTextAbove) {
  const std::string terms = texts::terms("https://site.example/", "help@example.org");
  const std::string privacy = texts::privacy("https://site.example/", "help@example.org");
  const std::pair<const std::string*, const char*> cases[] = {{&terms, "Intellectual Property"},
                                                              {&terms, "Termination"},
                                                              {&terms, "Governing Law"},
                                                              {&terms, "Contact Us"},
                                                              {&privacy, "Log Data"},
                                                              {&privacy, "Cookies"},
                                                              {&privacy, "Security"},
                                                              {&privacy, "Contact Us"}};
  for (const auto& [text, heading] : cases) {
    // The newlines on both sides make the heading a whole line after a blank one, so the same
    // words inside a sentence don't count.
    EXPECT_NE(text->find("\n\n" + std::string(heading) + "\n"), std::string::npos) << heading;
  }
}

enum class Way { MenuButton, ShareButton, Back, BackKey };

TEST_F(InfoTest, LeavingAPageAnyWayRemovesItsTextBoxAndBanner) {
  struct Case {
    Way way;
    const char* target;
    // Whether leaving this way must play exactly one sound; the back key must play none.
    bool click;
  };
  const Case cases[] = {{Way::MenuButton, "scene_menu", true},
                        {Way::ShareButton, "scene_sharemenu", true},
                        {Way::Back, "scene_settings", true},
                        {Way::BackKey, "scene_settings", false}};
  for (const char* scene : {"scene_terms", "scene_privacy", "scene_contact"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(scene) + " to " + c.target);
      game.goTo(scene);
      // Without a box present beforehand, finding none after leaving would prove nothing.
      ASSERT_EQ(textBoxes(game).size(), 1u);
      // Sounds add up over the twelve rounds, so each round compares the growth in the count, not
      // the total.
      const auto soundsBefore = game.soundsPlayed().size();
      switch (c.way) {
        case Way::MenuButton:
          tapMenuButton(game);
          break;
        case Way::ShareButton:
          tapShareButton(game);
          break;
        case Way::Back:
          ASSERT_TRUE(game.tap("Back"));
          break;
        case Way::BackKey:
          game.app().key("back");
          break;
      }
      EXPECT_EQ(game.currentScene(), c.target);
      EXPECT_EQ(game.soundsPlayed().size() - soundsBefore, c.click ? 1u : 0u);
      EXPECT_TRUE(textBoxes(game).empty());
      // The banner is checked only for moves to the two stubbed screens; its state on settings is
      // left open here.
      if (std::string(c.target) != "scene_settings") {
        EXPECT_FALSE(game.engine().ads().bannerShowing());
      }
      game.goTo("scene_about");  // so the next round enters the page anew
    }
  }
}

TEST_F(InfoTest, AFreshBoxAndTheBannerAtEveryShowing) {
  game.goTo("scene_privacy");
  game.tap("Back");
  game.goTo("scene_privacy");  // its view is kept: no create this time
  // Exactly one box rules out both a second showing that adds none and a leftover from the first
  // beside a new one.
  EXPECT_EQ(textBoxes(game).size(), 1u);
  EXPECT_TRUE(game.engine().ads().bannerShowing());
}

}  // namespace
