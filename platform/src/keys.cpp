/*
 * Moves a leading "ctrl+" and then "shift+", in that order, from a key's spelling into flags:
 * "ctrl+shift+left" becomes "left" with both set.
 */
#include "platform/keys.h"

namespace platform {

KeyEvent keyNamed(const std::string& spelled, const std::string& phase) {
  KeyEvent event{spelled, phase};
  for (const auto& [prefix, held] : {std::pair{"ctrl+", &event.ctrl}, {"shift+", &event.shift}}) {
    const std::string p = prefix;
    if (event.name.starts_with(p)) {
      event.name.erase(0, p.size());
      *held = true;
    }
  }
  return event;
}

}  // namespace platform
