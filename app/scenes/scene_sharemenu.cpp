// The share menu: invite Facebook friends to the game, or open the gallery of the player's
// pictures. Its share button invites friends too, rather than coming here again.
#include "banner/banner.h"
#include "globals.h"
#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/widgets.h"
#include "scenes/furniture.h"
#include "scenes/scene_names.h"
#include "services.h"

namespace {

constexpr const char* kInvitation = "Get this drawing game and Quillora!";
constexpr double kButtonWidth = 240, kButtonX = (platform::kContentWidth - kButtonWidth) / 2;

// Facebook's friend-request dialog; what the player does there is not read.
void inviteFriends() {
  if (services.facebook)
    services.facebook->showDialog("apprequests",
                                  {{"app_id", globals.FB_App_ID}, {"message", kInvitation}});
}

class ShareMenuScene final : public platform::Scene {
 public:
  void onFirstLoad() override { scenes().removeHidden(); }

  void create(platform::Group& view, const platform::SceneParams&) override {
    furniture::background(view);
    furniture::menuButton(view);
    inviteButton(view);
    furniture::gameButton(view, {.label = "Share with friends",
                                 .x = kButtonX,
                                 .y = 170,
                                 .width = kButtonWidth,
                                 .onRelease = inviteFriends,
                                 .clickSound = false});
    furniture::gameButton(view, {.label = "My picture gallery",
                                 .x = kButtonX,
                                 .y = 240,
                                 .width = kButtonWidth,
                                 .onRelease = [this] { scenes().gotoScene(scene::gallery); },
                                 .clickSound = false});
    // An earlier screen started the ad service; this one only shows the banner.
    banner::show(view, {.initialise = false});
  }

  void show(platform::Phase phase, const platform::SceneParams&) override {
    if (phase == platform::Phase::Did) banner::reshow();
  }

  void hide(platform::Phase) override { banner::hide(); }

  bool backPressed() override {
    scenes().gotoScene(scene::menu);
    return true;
  }

 private:
  // Where every other screen's share button stands, with no sound.
  static void inviteButton(platform::Group& view) {
    platform::ButtonOptions options;
    options.x = platform::kContentWidth - 8 - 36;
    options.y = 6;
    options.width = 36;
    options.height = 36;
    options.defaultFile = "images/shareButton.png";
    options.name = "images/shareButton.png";
    options.onRelease = [](const platform::TouchEvent&) { inviteFriends(); };
    view.insert(platform::Button::create(*services.files, std::move(options)));
  }
};

}  // namespace

QUILLORA_SCENE(scene::sharemenu, ShareMenuScene);
