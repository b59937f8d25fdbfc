// The first-run terms: a signed-in player who has not agreed yet reads the terms and taps
// "I Agree" before reaching the menu. Only the game server records the agreement.
#include "api/protocol.h"
#include "banner.h"
#include "globals.h"
#include "platform/scene.h"
#include "scenes/furniture.h"
#include "scenes/info_pages.h"
#include "scenes/scene_names.h"
#include "scenes/texts.h"

namespace {

class TermsFirstScene final : public platform::Scene {
 public:
  void onFirstLoad() override {
    globals.insession.reset();
    scenes().removeHidden();
  }

  void create(platform::Group& view, const platform::SceneParams&) override {
    furniture::background(view);
    info::title(view, "Terms and Conditions");
    agreeing_ = false;
    agree_ = furniture::gameButton(view, {.label = "I Agree",
                                          .y = 374,
                                          .onRelease = [this] { agree(); },
                                          .clickSound = false});  // played after the request
    banner::show(view);
  }

  // The text box is a native view above everything, so it exists only while fully shown.
  void show(platform::Phase phase, const platform::SceneParams&) override {
    if (phase != platform::Phase::Did) return;
    banner::reshow();
    info::closeTextBox(box_);
    box_ = info::openTextBox(texts::terms());
  }

  void hide(platform::Phase phase) override {
    banner::hide();
    if (phase == platform::Phase::Did) info::closeTextBox(box_);
  }

  // Leaves without agreeing: the next sign-in brings the player back here.
  bool backPressed() override {
    scenes().gotoScene(scene::settings);
    return true;
  }

 private:
  // One agreement at a time, and the button says it is on its way. Whatever the reply, the
  // player goes on to the menu, also from a screen they went on to meanwhile; a failed one
  // leaves the server asking again at the next sign-in.
  void agree() {
    if (agreeing_) return;
    agreeing_ = true;
    agree_->setLabel(kWait);
    auto relabel = bound([this] { agree_->setLabel("I Agree"); });
    api::agreeTerms(globals.player_id, [this, relabel](const platform::Response&) mutable {
      agreeing_ = false;
      relabel();
      info::closeTextBox(box_);
      scenes().gotoScene(scene::menu);
    });
    furniture::playSound("clickSound");
  }

  static constexpr const char* kWait = "Please wait...";
  std::shared_ptr<platform::TextBox> box_;
  std::shared_ptr<platform::Button> agree_;
  bool agreeing_ = false;
};

}  // namespace

QUILLORA_SCENE(scene::termsfirst, TermsFirstScene);
