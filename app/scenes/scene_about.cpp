// The about screen: the entries that lead to the terms, privacy and contact pages. It sits under
// the settings and carries their title.
#include "scenes/info_pages.h"

namespace {

class AboutScene final : public info::EntryPage {
 public:
  AboutScene()
      : EntryPage("Settings", {{"terms", "Terms and Conditions", "scene_terms"},
                               {"privacy", "Privacy Policy", "scene_privacy"},
                               {"contact", "Contact", "scene_contact"}}) {}
};

}  // namespace

QUILLORA_SCENE("scene_about", AboutScene);
