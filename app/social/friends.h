// Friends on the sign-in service: the `me/friends` listing read into the session's
// `friendslist`, and what "Add a friend" sends (a name, or an invitation code someone shared).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "globals.h"

namespace friends {

// The friends of a `me/friends` reply's `data`; entries that are not objects are skipped.
std::vector<Friend> readFriends(const nlohmann::json& data);

// Whether the text is an invitation code ("K7QM-3XPA", in any case, with or without the dash)
// rather than a player's name.
bool isInviteCode(const std::string& text);

// The error message of a sign-in service reply, or "" when it has none.
std::string errorMessage(const std::string& reply);

}  // namespace friends
