/*
 * Erases a player in two stages: first each picture in a transaction of its own through the
 * PictureStore, then the games and remaining rows in one final transaction. The player's row goes
 * last, so a removal that throws partway can be run again and picks up what is left. The ids it
 * returns feed the notifications, which need only the opponents' rows.
 */
#include "player_removal.h"

#include <algorithm>

#include "util.h"

namespace quillora::server {

std::vector<int64_t> removePlayer(Connection& db, PictureStore& pictures, const std::string& fbid) {
  const auto player = db.integer("SELECT id FROM players WHERE fbid = ?1", {fbid});
  if (!player) return {};
  const int64_t id = *player;
  // Each picture with the rows naming it, so that no row is left naming a picture that is gone.
  std::vector<std::pair<int64_t, std::string>> contents;
  {
    // Read to the end and closed before the loop below starts deleting from the same table.
    auto rows = db.query(
        "SELECT id, link FROM usercontents WHERE byplayer_id = ?1 OR ofplayer_id = ?1 OR "
        "gamesession_id IN (SELECT id FROM gamesessions WHERE player1_id = ?1 OR player2_id = "
        "?1)",
        {id});
    while (rows.step()) contents.emplace_back(rows.integer(0), rows.text(1));
  }
  for (const auto& [content, link] : contents) {
    pictures.remove(db, [&, content = content, link = link]() -> std::optional<std::string> {
      db.exec("UPDATE gamesessions SET drawing_id = NULL WHERE drawing_id = ?1", {content});
      db.exec("DELETE FROM reports WHERE content_id = ?1", {content});
      // Matches by link, so whichever player shows this picture falls back to an empty image.
      db.exec("UPDATE players SET image = '' WHERE image = ?1", {link});
      db.exec("DELETE FROM usercontents WHERE id = ?1", {content});
      // The link tells the store which picture to delete along with these rows.
      return link;
    });
  }
  std::vector<int64_t> others;
  transaction(db, [&] {
    // Keeps the list right should the block run more than once.
    others.clear();
    {
      // Has to come before the games are deleted, as does the turn_ends subquery.
      auto rows = db.query(
          "SELECT CASE WHEN player1_id = ?1 THEN player2_id ELSE player1_id END FROM "
          "gamesessions WHERE player1_id = ?1 OR player2_id = ?1",
          {id});
      while (rows.step()) others.push_back(rows.integer(0));
    }
    db.exec("DELETE FROM reports WHERE player_id = ?1", {id});
    db.exec(
        "DELETE FROM turn_ends WHERE player_id = ?1 OR gamesession_id IN (SELECT id FROM "
        "gamesessions WHERE player1_id = ?1 OR player2_id = ?1)",
        {id});
    db.exec("DELETE FROM gamesessions WHERE player1_id = ?1 OR player2_id = ?1", {id});
    db.exec("DELETE FROM inventories WHERE player_id = ?1", {id});
    db.exec("DELETE FROM purchases WHERE player_id = ?1", {id});
    db.exec("DELETE FROM pending_payments WHERE player_id = ?1", {id});
    db.exec("DELETE FROM player_tokens WHERE player_id = ?1", {id});
    db.exec("DELETE FROM players WHERE id = ?1", {id});
  });
  // For player 7 with games against 3, 9, 3 and themselves, 3, 9, 3, 7 becomes 3, 9.
  std::sort(others.begin(), others.end());
  others.erase(std::unique(others.begin(), others.end()), others.end());
  std::erase(others, id);
  return others;
}

void tellGameEnded(Context& ctx, Connection& db, const std::vector<int64_t>& players,
                   const std::string& name) {
  if (!ctx.push) return;
  for (int64_t player : players) {
    auto to = db.query("SELECT devicetoken, platform FROM players WHERE id = ?1", {player});
    // Players with no row or no device token are skipped.
    if (!to.step() || to.text(0).empty()) continue;
    ctx.push->enqueue({to.text(0), static_cast<int>(to.integer(1)),
                       (name.empty() ? std::string("Your opponent") : name) +
                           " left Quillora: your game together ended",
                       0, 0, "ended"});
  }
}

void forgetSignIns(Connection& db, const std::string& fbid) {
  // An unknown fbid matches no row and deletes nothing.
  db.exec("DELETE FROM player_tokens WHERE player_id IN (SELECT id FROM players WHERE fbid = ?1)",
          {fbid});
}

}  // namespace quillora::server
