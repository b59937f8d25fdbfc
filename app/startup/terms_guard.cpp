#include "startup/terms_guard.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "globals.h"
#include "scenes/scene_names.h"

namespace {

// What a player who has not agreed may see: the way in and what the terms screen's own back key
// leads to. Everything else, the menu, every turn, the shop and the share menu, waits.
constexpr std::array<std::string_view, 7> kBeforeAgreeing = {
    scene::fblogin, scene::termsfirst, scene::settings, scene::about,
    scene::terms,   scene::privacy,    scene::contact};

}  // namespace

std::string termsGuard(const std::string& next) {
  if (globals.termsagreed == 1) return next;
  if (std::find(kBeforeAgreeing.begin(), kBeforeAgreeing.end(), next) != kBeforeAgreeing.end())
    return next;
  return scene::termsfirst;
}
