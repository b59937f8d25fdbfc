// The contact page: where to write for support.
#include "scenes/info_pages.h"
#include "scenes/scene_names.h"
#include "scenes/texts.h"

namespace {

class ContactScene final : public info::TextPage {
 public:
  ContactScene() : TextPage("Contact", [] { return texts::contact(); }) {}
};

}  // namespace

QUILLORA_SCENE(scene::contact, ContactScene);
