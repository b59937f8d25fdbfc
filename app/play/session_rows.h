// What a game session's row on the menu says and opens, from the session's status and the
// player's seat in it.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "api/records.h"

namespace play {

struct RowText {
  std::string linetext;
  std::string forward;  // "1" celebrity choice, "2" guess puzzle, "" nothing
};

// The row for the player in seat `iam` (1 or 2) of a session in `status`, `name` being the
// opponent's. A status this version does not know gives a neutral text that opens nothing.
RowText rowText(const std::string& status, int iam, const std::string& name);

// The opponents with whom the player has more than one game on the menu (sessions in status "0"
// and those the player has no seat in are not listed). The rows of their games also name each
// game's topic: without it, two games with Bob would read alike.
std::set<std::string> opponentsOfSeveralGames(const std::vector<api::GameSession>& sessions,
                                              const std::string& playerId);

// The player's seat: 1 as player1, 2 as player2, none when the session is someone else's.
std::optional<int> seatOf(const std::string& playerId, const std::string& player1Id,
                          const std::string& player2Id);

}  // namespace play
