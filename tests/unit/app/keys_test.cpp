#include <gtest/gtest.h>

#include "globals.h"
#include "startup/startup.h"

namespace {

class Screen : public platform::Scene {
 public:
  explicit Screen(bool offers) : offers_(offers) {}
  bool backPressed() override {
    if (offers_) ++calls;
    return offers_;
  }
  int calls = 0;

 private:
  bool offers_;
};

TEST(BackKey, RuleTable) {
  struct Case {
    const char* screen;
    bool offersHandler;
    bool shopOpen;
    const char* key;
    const char* phase;
    bool called;
    bool handled;
  } cases[] = {
      // The menu's handler does nothing and the key is passed on, so the app is left.
      {"scene_menu", true, false, "back", "down", true, false},
      {"scene_menu", true, false, "back", "up", false, false},
      // An open shop takes the key first, wherever it is open, and the app stays.
      {"scene_menu", true, true, "back", "down", false, true},
      {"scene_menu", true, true, "back", "up", false, true},
      // Another screen runs its handler; its release is withheld, so the app stays.
      {"scene_topic", true, false, "back", "down", true, false},
      {"scene_topic", true, false, "back", "up", false, true},
      {"scene_topic", true, true, "back", "down", false, true},
      {"scene_topic", true, true, "back", "up", false, true},
      // The sign-in screen has no handler: nothing happens.
      {"scene_fblogin", false, false, "back", "down", false, true},
      {"scene_fblogin", false, false, "back", "up", false, true},
      {"scene_topic", true, false, "volumeup", "down", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.screen) + " shop " + std::to_string(c.shopOpen) + " " + c.key + " " +
                 c.phase);
    // Each row follows a back press on the same screen, as a real press is down then up.
    Screen screen(c.offersHandler);
    globals.showingshop = c.shopOpen ? 1 : 0;
    pressedmenu = 0;
    if (std::string(c.phase) == "up") handleKey({"back", "down"}, c.screen, &screen);
    screen.calls = 0;
    EXPECT_EQ(handleKey({c.key, c.phase}, c.screen, &screen), c.handled);
    EXPECT_EQ(screen.calls, c.called ? 1 : 0);
  }
  globals.showingshop = 0;
}

TEST(BackKey, OtherKeysArePassedOnOnlyAfterABackPressOnTheMenu) {
  Screen menu(true), topic(true);
  pressedmenu = 0;
  EXPECT_TRUE(handleKey({"volumeup", "down"}, "scene_menu", &menu));
  handleKey({"back", "down"}, "scene_menu", &menu);
  EXPECT_FALSE(handleKey({"volumeup", "down"}, "scene_topic", &topic));
  handleKey({"back", "down"}, "scene_topic", &topic);
  EXPECT_TRUE(handleKey({"volumeup", "down"}, "scene_topic", &topic));
  EXPECT_TRUE(handleKey({"back", "down"}, "", nullptr));
}

}  // namespace
