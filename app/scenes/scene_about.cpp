// The about screen: the entries that lead to the terms, privacy and contact pages. It sits under
// the settings and carries their title.
#include "scenes/info_pages.h"
#include "scenes/scene_names.h"

namespace {

class AboutScene final : public info::EntryPage {
 public:
  AboutScene()
      : EntryPage("Settings", {{"terms", "Terms and Conditions", scene::terms},
                               {"privacy", "Privacy Policy", scene::privacy},
                               {"contact", "Contact", scene::contact}}) {}
};

}  // namespace

QUILLORA_SCENE(scene::about, AboutScene);
