// Sharing on Facebook through the platform's plug-in: a drawing on the player's feed, and an
// invitation to friends. Neither reads an outcome: a cancelled dialog or a refused post leaves
// the game as it was, and the player sees only what Facebook itself shows.
#pragma once

#include <string>

#include "play/share.h"

namespace share {

// Posts the drawing of `celebrity` at `drawingAddress` (a full address): through the feed dialog
// while `feedfb` is 1, as it is from start-up, else as a direct post to "me/feed".
void feed(play::Drawing drawing, const std::string& celebrity, const std::string& drawingAddress);

// Opens the app-request dialog with the invitation.
void appRequest();

}  // namespace share
