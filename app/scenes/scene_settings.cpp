// The settings screen: one entry, "About".
#include "scenes/info_pages.h"

namespace {

class SettingsScene final : public info::EntryPage {
 public:
  SettingsScene() : EntryPage("Settings", {{"about", "About", "scene_about"}}) {}
};

}  // namespace

QUILLORA_SCENE("scene_settings", SettingsScene);
