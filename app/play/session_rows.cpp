/*
 * Derives a menu row from a session's status and the player's seat, and finds opponents who occur
 * in several listed sessions by resolving the seat in each one first.
 */
#include "play/session_rows.h"

namespace play {

RowText rowText(const std::string& status, int iam, const std::string& name) {
  const bool first = iam == 1;
  const std::string waitDraw = "I am waiting for " + name + " to draw";
  const std::string waitGuess = "I am waiting for " + name + " to guess";
  const std::string draw = "make " + name + " famous";
  const std::string guess = "Guess who " + name + "'s turned you into";
  // The seats mirror each other: in status 1 the first player draws and in 2 the second, in 3 the
  // second guesses and in 4 the first. An `iam` other than 1 is treated as the second seat.
  if (status == "1") return first ? RowText{draw, "1"} : RowText{waitDraw, ""};
  if (status == "2") return first ? RowText{waitDraw, ""} : RowText{draw, "1"};
  if (status == "3") return first ? RowText{waitGuess, ""} : RowText{guess, "2"};
  if (status == "4") return first ? RowText{guess, "2"} : RowText{waitGuess, ""};
  return {"A game with " + name, ""};
}

std::set<std::string> opponentsOfSeveralGames(const std::vector<api::GameSession>& sessions,
                                              const std::string& playerId) {
  std::set<std::string> seen, several;
  for (const auto& session : sessions) {
    if (session.status == "0") continue;
    const auto iam = seatOf(playerId, session.player1_id, session.player2_id);
    if (!iam) continue;
    const std::string& opponent = *iam == 1 ? session.player2.id : session.player1.id;
    // insert() reports false for an id already seen, so the second game records the opponent and a
    // third changes nothing.
    if (!seen.insert(opponent).second) several.insert(opponent);
  }
  return several;
}

std::optional<int> seatOf(const std::string& playerId, const std::string& player1Id,
                          const std::string& player2Id) {
  if (player1Id == playerId) return 1;
  if (player2Id == playerId) return 2;
  return std::nullopt;
}

}  // namespace play
