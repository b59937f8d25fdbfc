// The notice screen: what has just happened, and "OK" to go on to where the notice leads. Under
// the notice that a drawing was sent, "Share" beside it posts the drawing on Facebook. Screens
// leave the notice in the session state (scenes/notice_request.h) and then come here; every showing
// reads the current one.
#include "banner/banner.h"
#include "globals.h"
#include "platform/scene.h"
#include "play/clip.h"
#include "play/notice.h"
#include "scenes/furniture.h"
#include "scenes/scene_names.h"
#include "social/facebook_share.h"

namespace {

using platform::Group;
using platform::Phase;

constexpr double kMargin = 20, kMessageY = 120;
constexpr double kButtonsY = 330, kButtonWidth = 120, kButtonGap = 16;

class AlertScene final : public platform::Scene {
 public:
  void onFirstLoad() override { scenes().removeHidden(); }

  void create(Group& view, const platform::SceneParams&) override {
    furniture::background(view);
    message_ = furniture::text(view, "",
                               {.x = kMargin,
                                .y = kMessageY,
                                .size = 25,
                                .wrapWidth = platform::kContentWidth - 2 * kMargin,
                                .align = platform::Align::Center});
    ok_ = furniture::gameButton(
        view, {.label = "OK", .y = kButtonsY, .width = kButtonWidth, .onRelease = [this] {
                 goActionAl();
               }});
    share_ = furniture::gameButton(view, {.label = "Share",
                                          .y = kButtonsY,
                                          .width = kButtonWidth,
                                          .onRelease = [] { shareDrawing(); },
                                          .clickSound = false});
    banner::show(view);
  }

  // Both phases: a notice screen entered again with its view kept shows the current notice.
  void show(Phase phase, const platform::SceneParams&) override {
    const std::string text = globals.flashtext.value_or("");
    message_->setText(play::clipped(text, play::kMessageChars));
    const bool sharing = play::offersShare(text);
    const double middle = platform::kContentWidth / 2;
    ok_->setX(sharing ? middle - kButtonGap / 2 - kButtonWidth : middle - kButtonWidth / 2);
    share_->setX(middle + kButtonGap / 2);
    share_->setVisible(sharing);
    if (phase == Phase::Did) banner::reshow();
  }

  void hide(Phase) override { banner::hide(); }

  void destroy() override {
    message_.reset();
    ok_.reset();
    share_.reset();
  }

  bool backPressed() override {
    scenes().gotoScene(scene::menu);
    return true;
  }

 private:
  void goActionAl() {
    if (globals.flashtype == "noplayerfound") globals.nextaction = "menu";
    scenes().gotoScene(play::okScene(globals.flashtype, globals.nextaction));
  }

  // Stays on the notice: the player goes on with "OK" whatever Facebook made of it.
  static void shareDrawing() {
    share::feed(play::Drawing::Mine, globals.justdrew.value_or(""),
                globals.picalertlink.value_or(""));
  }

  // The view's parts, from create to destroy.
  std::shared_ptr<platform::Text> message_;
  std::shared_ptr<platform::Button> ok_, share_;
};

}  // namespace

QUILLORA_SCENE(scene::alert, AlertScene);
