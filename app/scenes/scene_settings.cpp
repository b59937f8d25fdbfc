// The settings screen: "About", and "Add a friend" on the server's sign-in service.
#include "scenes/info_pages.h"
#include "scenes/scene_names.h"

namespace {

class SettingsScene final : public info::EntryPage {
 public:
  SettingsScene()
      : EntryPage("Settings", {{"about", "About", scene::about},
                               {"addfriend", "Add a friend", scene::addfriend}}) {}
};

}  // namespace

QUILLORA_SCENE(scene::settings, SettingsScene);
