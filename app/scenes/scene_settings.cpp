// The settings screen: one entry, "About".
#include "scenes/info_pages.h"
#include "scenes/scene_names.h"

namespace {

class SettingsScene final : public info::EntryPage {
 public:
  SettingsScene() : EntryPage("Settings", {{"about", "About", scene::about}}) {}
};

}  // namespace

QUILLORA_SCENE(scene::settings, SettingsScene);
