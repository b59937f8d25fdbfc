// The about screen: the entries that lead to the terms, privacy and contact pages.
#include <map>

#include "banner.h"
#include "globals.h"
#include "platform/scene.h"
#include "scenes/furniture.h"
#include "scenes/info_pages.h"

namespace {

class AboutScene final : public platform::Scene {
 public:
  void onFirstLoad() override {
    globals.insession.reset();
    scenes().removeHidden();
  }

  void create(platform::Group& view, const platform::SceneParams&) override {
    furniture::background(view);
    furniture::menuButton(view);
    furniture::shareButton(view);
    info::title(view, "Settings");  // the about screen sits under the settings
    list_ = info::entryList(
        view,
        {{"terms", "Terms and Conditions"}, {"privacy", "Privacy Policy"}, {"contact", "Contact"}},
        [this](const std::string& id) { onEntry(id); });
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
    static const std::map<std::string, std::string> pages = {
        {"terms", "scene_terms"}, {"privacy", "scene_privacy"}, {"contact", "scene_contact"}};
    if (auto page = pages.find(id); page != pages.end()) scenes().gotoScene(page->second);
  }

  std::shared_ptr<platform::TableView> list_;
};

}  // namespace

QUILLORA_SCENE("scene_about", AboutScene);
