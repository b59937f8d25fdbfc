// The settings screen: its two entries, where its buttons and the back key lead, the banner.
#include "info_fixture.h"

using namespace info_test;

namespace {

// GoogleTest builds a new fixture for each test, so every one starts on the settings screen with
// its own game; the exact sound lists compared below rely on that.
struct SettingsTest : ::testing::Test {
  SettingsTest() {
    stubScenes(game);
    game.signedIn();
    game.goTo("scene_settings");
  }
  TestGame game;
};

TEST_F(SettingsTest, AboutOpensOnTheFirstTouchWithoutSound) {
  EXPECT_TRUE(game.shows("Settings"));
  // Only the start of a touch is sent, with no release, so an entry that waited for the finger to
  // lift would fail here.
  ASSERT_TRUE(game.touchBegan("About"));
  EXPECT_EQ(game.currentScene(), "scene_about");
  EXPECT_TRUE(game.soundsPlayed().empty());
}

TEST_F(SettingsTest, TheWholeRowTakesTheTouch) {
  // The two heights are 52 points apart, so a 56-point row holds both only if its top lies between
  // 58 and 62.
  const platform::Point points[] = {{12, 62}, {308, 114}};  // corners of the 56-point row
  for (const auto& point : points) {
    // The previous pass ended on the about screen, so each pass has to come back first.
    game.goTo("scene_settings");
    game.app().ui().touchAt(platform::TouchPhase::Began, point.x, point.y);
    EXPECT_EQ(game.currentScene(), "scene_about") << point.x << "," << point.y;
    game.app().ui().touchAt(platform::TouchPhase::Ended, point.x, point.y);
  }
}

TEST_F(SettingsTest, MenuButtonAndBackKeyLeadToTheMenuOnlyTheButtonClicks) {
  tapMenuButton(game);
  EXPECT_EQ(game.currentScene(), "scene_menu");
  EXPECT_EQ(game.soundsPlayed(), std::vector<std::string>{"clickSound"});

  game.goTo("scene_settings");
  game.app().key("back");
  EXPECT_EQ(game.currentScene(), "scene_menu");
  // The sounds add up over the whole test: the count stays at the button's one click, so the back
  // key added none.
  EXPECT_EQ(game.soundsPlayed().size(), 1u);
}

TEST_F(SettingsTest, ShareButtonClicksAndOpensTheShareMenu) {
  tapShareButton(game);
  EXPECT_EQ(game.currentScene(), "scene_sharemenu");
  EXPECT_EQ(game.soundsPlayed(), std::vector<std::string>{"clickSound"});
}

TEST_F(SettingsTest, CornerButtonsKeepTheirPicturesSizes) {
  struct Case {
    const char* file;
    double width, height;
  };
  const Case cases[] = {{"images/optionsButton.png", 29, 30}, {"images/shareButton.png", 36, 36}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const platform::DisplayObject* button = nullptr;
    for (const auto& child : game.engine().scenes().current()->view().children())
      if (child->name() == c.file) button = child.get();
    // Stops the test when no direct child of the view has that name, before the null pointer is
    // read.
    ASSERT_TRUE(button);
    EXPECT_EQ(button->width(), c.width);
    EXPECT_EQ(button->height(), c.height);
  }
}

TEST_F(SettingsTest, BannerShowsWhileTheScreenDoes) {
  EXPECT_TRUE(game.engine().ads().bannerShowing());
  EXPECT_EQ(game.engine().ads().bannerY(), 430);
  game.app().key("back");
  EXPECT_FALSE(game.engine().ads().bannerShowing());
}

// "Add a friend" is for the friends of the server's own sign-in service.
TEST_F(SettingsTest, ListsAboutAndAddAFriendAndNothingElse) {
  // The whole list is compared, so an extra, missing or reordered entry fails.
  EXPECT_EQ(entryTexts(game), (std::vector<std::string>{"About", "Add a friend"}));
}

}  // namespace
