// The third step of a new game: who to play with. "Friend" leads to the invitation screen;
// "Stranger" asks the game server for anyone, starts a game session with them on the chosen
// topic and says so on the notice screen.
#include "api/protocol.h"
#include "banner/banner.h"
#include "globals.h"
#include "platform/scene.h"
#include "scenes/furniture.h"
#include "scenes/opponent_search.h"
#include "scenes/scene_names.h"

namespace {

using platform::Group;
using platform::Phase;

constexpr double kHeadingY = 120, kButtonsTop = 200, kButtonStep = 60;

class PlayerScene final : public platform::Scene {
 public:
  void onFirstLoad() override { scenes().removeHidden(); }

  void create(Group& view, const platform::SceneParams&) override {
    furniture::page(view, "Choose a player", kHeadingY, 25);
    furniture::gameButton(view, {.label = "Friend", .y = kButtonsTop, .onRelease = [this] {
                                   scenes().gotoScene(scene::invite);
                                 }});
    furniture::gameButton(view, {.label = "Stranger",
                                 .y = kButtonsTop + kButtonStep,
                                 .onRelease = [this] { findStranger(); }});
    // The ad service is set up here for the screens after it; this screen shows no banner.
    banner::show(view, {.request = false});
  }

  void hide(Phase) override {
    search_.drop();
    banner::hide();
  }

  bool backPressed() override {
    scenes().gotoScene(scene::menu);
    return true;
  }

 private:
  // Every press sends a new search; the latest one answered decides.
  void findStranger() {
    search_.start([](platform::Listener done) {
      return api::findNewPlayer(globals.player_id, std::move(done));
    });
  }

  // Module state: lives for the run, beyond the view.
  OpponentSearch search_{*this};
};

}  // namespace

QUILLORA_SCENE(scene::player, PlayerScene);
