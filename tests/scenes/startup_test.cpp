// A launch on the headless backend: start-up ends on the sign-in screen, first run or not.
#include "platform/files.h"
#include "storage/storage.h"
#include "test_game.h"

TEST(Launch, FirstRunWritesAFreshIdentityAndShowsTheSignIn) {
  TestGame game;
  EXPECT_EQ(game.currentScene(), "scene_fblogin");
  EXPECT_TRUE(game.shows("Loading..."));
  auto saved = readSaveData();
  ASSERT_TRUE(saved);
  EXPECT_EQ((*saved)["installid"].get<std::string>().size(), 36u);
  EXPECT_EQ((*saved)["fbid"], "");
}
