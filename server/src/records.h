// The records of the game's replies, built from the tables. Ids and most values go out as
// text; the fields the app compares as numbers (termsagreed, opentorandom, guessed, a
// purchase's item_id) go out as numbers.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "db.h"

namespace quillora::server {

// The player's own record, with the secrets that only they receive (the tables keep only the
// blobid's hash, so the caller gives it).
nlohmann::json playerRecord(Connection& db, int64_t playerId, const std::string& blobid);
nlohmann::json opponentRecord(Connection& db, int64_t playerId);

// The player whose sessions are listed: the same in every record of the list.
struct ListOwner {
  int64_t id;
  std::string_view name, image;
};
// Appends the game sessions of a player as a JSON array, newest first, at most `limit` of them;
// `alertsOnly` keeps those waiting for their answer.
void appendSessionRecords(std::string& out, Connection& db, const ListOwner& owner, bool alertsOnly,
                          int64_t limit);
nlohmann::json sessionRecord(Connection& db, int64_t sessionId);

struct SessionRow {
  int64_t id, player1, player2, category, status, started;
  std::optional<int64_t> drawing;
};
std::optional<SessionRow> loadSession(Connection& db, int64_t sessionId);
// 1 or 2 for a player of the session, 0 otherwise.
inline int seatOf(const SessionRow& s, int64_t player) {
  return player == s.player1 ? 1 : player == s.player2 ? 2 : 0;
}

}  // namespace quillora::server
