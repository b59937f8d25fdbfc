// The sign-in screen. For now it shows only its waiting text; the sign-in itself comes later.
#include "globals.h"
#include "platform/display.h"
#include "platform/scene.h"
#include "services.h"

namespace {

class FbLoginScene final : public platform::Scene {
 public:
  void onFirstLoad() override { globals.playerimage = ""; }

  void create(platform::Group& view, const platform::SceneParams&) override {
    view.insert(platform::Image::create(*services.files, "images/mainbg1.png",
                                        platform::Folder::Resource, platform::kContentWidth,
                                        platform::kContentHeight));
    platform::TextStyle style;
    style.font = globals.font.regular;
    style.size = 18;
    style.color = platform::Color::rgb(0.25, 0.2, 0.15);  // ink on the paper background
    style.wrapWidth = platform::kContentWidth;
    style.align = platform::Align::Center;
    message_ = view.insert(platform::Text::create("Loading...", style));
    message_->setPosition(0, platform::kContentHeight / 2 - 40);
  }

  void destroy() override { message_.reset(); }

 private:
  std::shared_ptr<platform::Text> message_;
};

}  // namespace

QUILLORA_SCENE("scene_fblogin", FbLoginScene);
