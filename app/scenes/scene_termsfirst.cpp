// The first-run terms: a signed-in player who has not agreed yet reads the terms and taps
// "I Agree" before reaching the menu. Only the game server records the agreement, and only its
// word lets the player on: until it has it, the game stays out of reach (terms_guard.h), and an
// agreement that did not go through says so and can be sent again.
#include "api/protocol.h"
#include "banner/banner.h"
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
    // Between the title and the text box, which lies above everything drawn.
    notSent_ = furniture::text(view, "",
                               {.x = 20,
                                .y = 58,
                                .size = 15,
                                .wrapWidth = platform::kContentWidth - 40,
                                .align = platform::Align::Center,
                                .color = platform::Color::rgb(0.7, 0, 0)});
    agree_ = furniture::gameButton(view, {.label = "I Agree",
                                          .y = 374,
                                          .onRelease = [this] { agree(); },
                                          .clickSound = false});  // played after the request
    banner::show(view);
  }

  // The text box is a native view above everything, so it exists only while fully shown.
  void show(platform::Phase phase, const platform::SceneParams&) override {
    if (phase == platform::Phase::Will) notSent_->setText("");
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
  // One agreement at a time, and the button says it is on its way. Once the server has taken it
  // the player goes on to the menu, also from a screen they went on to meanwhile. Any other
  // answer, or none, leaves the player here to send it again: the server would refuse them every
  // game until it has the agreement.
  void agree() {
    if (agreeing_) return;
    agreeing_ = true;
    agree_->setLabel(kWait);
    auto answered = bound([this](bool taken) {
      agree_->setLabel("I Agree");
      if (!taken) notSent_->setText(kNotSent);
    });
    api::agreeTerms(globals.player_id, [this, answered](const platform::Response& reply) mutable {
      agreeing_ = false;
      const bool taken = !reply.isError && reply.status < 400 && api::decodeDone(reply.body);
      answered(taken);
      if (!taken) return;
      globals.termsagreed = 1;
      info::closeTextBox(box_);
      scenes().gotoScene(scene::menu);
    });
    furniture::playSound("clickSound");
  }

  static constexpr const char* kWait = "Please wait...";
  static constexpr const char* kNotSent =
      "Your agreement could not be sent. Please check your connection and try again.";
  std::shared_ptr<platform::TextBox> box_;
  std::shared_ptr<platform::Button> agree_;
  std::shared_ptr<platform::Text> notSent_;
  bool agreeing_ = false;
};

}  // namespace

QUILLORA_SCENE(scene::termsfirst, TermsFirstScene);
