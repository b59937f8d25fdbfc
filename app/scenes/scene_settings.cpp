// The settings screen: one entry, "About", beside the menu and share buttons and the banner.
#include "banner.h"
#include "globals.h"
#include "platform/scene.h"
#include "scenes/furniture.h"
#include "scenes/info_pages.h"

namespace {

class SettingsScene final : public platform::Scene {
 public:
  void onFirstLoad() override {
    globals.insession.reset();
    scenes().removeHidden();
  }

  void create(platform::Group& view, const platform::SceneParams&) override {
    furniture::background(view);
    furniture::menuButton(view);
    furniture::shareButton(view);
    info::title(view, "Settings");
    list_ =
        info::entryList(view, {{"about", "About"}}, [this](const std::string& id) { onEntry(id); });
    banner::show(view);
  }

  void show(platform::Phase phase, const platform::SceneParams&) override {
    if (phase == platform::Phase::Did) banner::reshow();
  }

  void hide(platform::Phase) override { banner::hide(); }

  void destroy() override {
    if (list_) list_->removeSelf();
    list_.reset();
  }

  bool backPressed() override {
    scenes().gotoScene("scene_menu");
    return true;
  }

 private:
  // At the first touch and without a sound.
  void onEntry(const std::string& id) {
    if (id == "about") scenes().gotoScene("scene_about");
  }

  std::shared_ptr<platform::TableView> list_;
};

}  // namespace

QUILLORA_SCENE("scene_settings", SettingsScene);
