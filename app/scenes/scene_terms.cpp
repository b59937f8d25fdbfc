// The terms page: the same terms a player accepts on first run.
#include "scenes/info_pages.h"
#include "scenes/scene_names.h"
#include "scenes/texts.h"

namespace {

class TermsScene final : public info::TextPage {
 public:
  TermsScene() : TextPage("Terms and Conditions", [] { return texts::terms(); }) {}
};

}  // namespace

QUILLORA_SCENE(scene::terms, TermsScene);
