// The terms come before the game: until the player has agreed to them, only the sign-in, the
// first-run terms, and the settings with the pages they lead to can be shown. Start-up puts this
// guard on the scene manager, so every move passes it, whatever asks for it (a back key, a menu
// or share button, a reply that arrives late, a notification).
#pragma once

#include <string>

// The scene a move to `next` goes to: `next` itself once the player has agreed (`termsagreed`
// is 1) or when it is one of the screens open before that, else the first-run terms.
std::string termsGuard(const std::string& next);
