/*
 * Fills each notice with a kind, a text and a next screen, and reads the same fields back to
 * decide on sharing and on the scene to open.
 */
#include "play/notice.h"

#include "play/clip.h"

namespace play {

namespace {

constexpr const char* kMenu = "scene_menu";

}  // namespace

Notice drawingSent() {
  return {"informing", kDrawingSentText, "menu"};
}

Notice sessionStarted(const std::string& opponentName) {
  return {"informing", kSessionStartedText + clipped(opponentName, kNameChars), "menu"};
}

Notice sessionNotStarted() {
  return {"informing", kSessionNotStartedText, "menu"};
}

Notice noPlayerFound() {
  return {"noplayerfound", kNoPlayerFoundText, "menu"};
}

bool offersShare(const std::string& flashtext) {
  return flashtext == kDrawingSentText;
}

std::string okScene(const std::optional<std::string>& flashtype,
                    const std::optional<std::string>& nextaction) {
  const bool leadsOn = flashtype == "playerfound" || flashtype == "informing";
  // The test for a missing value must come before the dereference. "informing" with "menu" gives
  // "scene_menu"; an unlisted kind falls back there too.
  if (!leadsOn || !nextaction || nextaction->empty()) return kMenu;
  return "scene_" + *nextaction;
}

}  // namespace play
