// The privacy page: what the game and its server keep about a player.
#include "scenes/info_pages.h"
#include "scenes/scene_names.h"
#include "scenes/texts.h"

namespace {

class PrivacyScene final : public info::TextPage {
 public:
  PrivacyScene() : TextPage("Privacy Policy", [] { return texts::privacy(); }) {}
};

}  // namespace

QUILLORA_SCENE(scene::privacy, PrivacyScene);
