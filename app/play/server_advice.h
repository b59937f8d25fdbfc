// What the player is told when a game server does not answer. On a phone the server is far away
// and the player's own connection is the likely fault; on the desktop it is usually the server on
// this machine, which is then what to start or to point the game at.
#pragma once

#include <string>

namespace play {

inline constexpr const char* kServerGone = "The game server cannot be reached";

// True for an address on this machine (127.x, localhost, [::1]).
bool onThisMachine(const std::string& url);

// "Quillora tried ADDRESS. Start the server [again] with scripts/play, or check --server."
std::string serverAdvice(const std::string& address, bool again);

}  // namespace play
