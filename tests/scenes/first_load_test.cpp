// What each screen does the first time it is loaded in a run: drop the views of the screens that
// are hidden then, and reset the session keys it owns.
#include <functional>

#include "platform/scene.h"
#include "test_game.h"

namespace {

// A screen that counts how often its view was dropped.
class Counted final : public platform::Scene {
 public:
  explicit Counted(int& destroyed) : destroyed_(destroyed) {}
  void destroy() override { ++destroyed_; }

 private:
  int& destroyed_;
};

TEST(FirstLoad, DropsHiddenViewsAndResetsItsKeys) {
  struct Case {
    const char* scene;
    std::function<bool()> reset;  // the key the screen resets, back at its start value
  };
  const Case cases[] = {
      {"scene_fblogin", [] { return globals.playerimage.empty(); }},
      {"scene_menu", [] { return globals.contentset == 0; }},
      {"scene_termsfirst", [] { return !globals.insession; }},
      {"scene_settings", [] { return !globals.insession; }},
      {"scene_about", [] { return !globals.insession; }},
      {"scene_terms", [] { return !globals.insession; }},
      {"scene_privacy", [] { return !globals.insession; }},
      {"scene_contact", [] { return !globals.insession; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    TestGame game(false);  // no start-up: the sign-in screen is not loaded yet
    resetGlobals();
    int destroyed = 0;
    game.engine().scenes().add("scene_before",
                               [&destroyed] { return std::make_unique<Counted>(destroyed); });
    game.engine().scenes().add("scene_next", [] { return std::make_unique<platform::Scene>(); });
    game.goTo("scene_before");
    game.goTo("scene_next");
    globals.playerimage = "uploads/1/me.jpg";
    globals.contentset = 1;
    globals.insession = "21";

    game.goTo(c.scene);
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(c.reset());
  }
}

}  // namespace
