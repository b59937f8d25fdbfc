// A player who leaves the server, or whom its operator removes: everything the game kept of
// them goes (their games, the pictures drawn by or of them, their reports, coins and purchases),
// and the players they were playing with are told that those games ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api.h"

namespace quillora::server {

// The other players of the games that went, by id; none when the player never signed in.
std::vector<int64_t> removePlayer(Connection& db, PictureStore& pictures, const std::string& fbid);

// Tells each of them, by a push notification, that their game with `name` ended.
void tellGameEnded(Context& ctx, Connection& db, const std::vector<int64_t>& players,
                   const std::string& name);

// The game's proofs of the player's sign-ins go: after signing out everywhere or a new
// password, their old tokens open nothing here either.
void forgetSignIns(Connection& db, const std::string& fbid);

}  // namespace quillora::server
