/*
 * Lists reported pictures, takes one down, and starts a challenge and tells the challenged player.
 * removeContent does its table changes inside a callback given to the picture store, which learns
 * from the returned link what to remove. createChallenge only writes the session; its id then goes
 * to announceChallenge, which reads the players back from that row, builds the message with
 * notificationFor and queues it in the push store.
 */
#include "moderation.h"

#include <memory>
#include <stdexcept>

#include "api.h"
#include "notify.h"
#include "picture_store.h"
#include "push/push_store.h"
#include "util.h"

namespace quillora::server {

// One entry per picture. The count and the earliest time cover unresolved reports only, so reports
// settled before do not move a picture up the list.
nlohmann::json reportedContents(Connection& db) {
  auto rows = db.query(
      "SELECT u.id, u.link, u.byplayer_id, count(r.id), min(r.created) FROM reports r "
      "JOIN usercontents u ON u.id = r.content_id WHERE r.resolved = 0 AND u.removed = 0 "
      "GROUP BY u.id ORDER BY min(r.created), u.id");
  auto list = nlohmann::json::array();
  while (rows.step()) {
    list.push_back({{"id", std::to_string(rows.integer(0))},
                    {"link", rows.text(1)},
                    {"byplayer_id", std::to_string(rows.integer(2))},
                    {"reports", rows.integer(3)},
                    {"first_reported", rows.integer(4)}});
  }
  return list;
}

// Sessions in status 3 go back to 1 and those in 4 to 2, with their drawing_id cleared; sessions
// in another status keep theirs. A second call for the same picture changes nothing and gives
// false.
bool removeContent(Connection& db, const std::filesystem::path& dataDir, int64_t contentId) {
  const auto pictures = pictureStoreFor(db.engine(), dataDir);
  const auto link = pictures->remove(db, [&]() -> std::optional<std::string> {
    std::string link;
    {
      // The inner scope ends the query before the updates run on the same connection.
      auto row =
          db.query("SELECT link FROM usercontents WHERE id = ?1 AND removed = 0", {contentId});
      if (!row.step()) return std::nullopt;
      link = row.text(0);
    }
    db.exec("UPDATE usercontents SET removed = 1 WHERE id = ?1", {contentId});
    db.exec("UPDATE reports SET resolved = 1 WHERE content_id = ?1", {contentId});
    // A player may have this picture as their own image; the link is cleared there too, or it
    // would point to a picture taken down.
    db.exec("UPDATE players SET image = '' WHERE image = ?1", {link});
    // The drawer draws again instead of the guesser facing a missing picture.
    db.exec(
        "UPDATE gamesessions SET status = CASE status WHEN 3 THEN 1 ELSE 2 END, drawing_id = "
        "NULL, updated = ?2 WHERE drawing_id = ?1 AND status IN (3, 4)",
        {contentId, nowSeconds()});
    return link;
  });
  return link.has_value();
}

// Throws std::runtime_error, before anything is written, when either player is unknown, both are
// the same or the category does not exist. The challenger becomes player 1, the challenged player
// 2.
int64_t createChallenge(Connection& db, const std::string& fromFbid, const std::string& toFbid,
                        std::optional<int64_t> category, const std::string& fromName,
                        const std::string& toName) {
  auto from = db.integer("SELECT id FROM players WHERE fbid = ?1", {fromFbid});
  auto to = db.integer("SELECT id FROM players WHERE fbid = ?1", {toFbid});
  // "Ann" with id "42" reads "Ann (42)"; with no name, or a name equal to the id, just "42".
  auto named = [](const std::string& name, const std::string& fbid) {
    return name.empty() || name == fbid ? fbid : name + " (" + fbid + ")";
  };
  if (!from) throw std::runtime_error(named(fromName, fromFbid) + " has not signed in yet");
  if (!to) throw std::runtime_error(named(toName, toFbid) + " has not signed in yet");
  if (*from == *to) throw std::runtime_error("a player cannot challenge themselves");
  // Without a category, the first unsold one by `sort` is taken, else id 1. The check below covers
  // that fallback as well as a category given by the caller.
  int64_t topic = category.value_or(
      db.integer("SELECT id FROM categories WHERE sold = 0 ORDER BY sort LIMIT 1").value_or(1));
  if (!db.integer("SELECT id FROM categories WHERE id = ?1", {topic})) {
    throw std::runtime_error("no such category");
  }
  int64_t now = nowSeconds();
  return db
      .integer(
          "INSERT INTO gamesessions(player1_id, player2_id, category_id, status, started, "
          "challenger, created, updated) VALUES (?1,?2,?3,0,0,?1,?4,?4) RETURNING id",
          {*from, *to, topic, now})
      .value_or(0);
}

void announceChallenge(Database& database, const std::filesystem::path& dataDir, int64_t session) {
  std::optional<PushMessage> message;
  {
    // The lease ends with this scope, before the push store is made on the same database.
    auto db = database.lease();
    int64_t challenger = 0, challenged = 0;
    {
      auto players =
          db->query("SELECT player1_id, player2_id FROM gamesessions WHERE id = ?1", {session});
      if (!players.step()) return;
      challenger = players.integer(0);
      challenged = players.integer(1);
    }
    message = notificationFor(*db, challenged, challenger, session, "created");
  }
  if (!message) return;  // no device to tell: the list shows it when it is next asked for
  auto store = database.engine() == Engine::Postgres
                   ? std::make_unique<standin::PushStore>(database)
                   : std::make_unique<standin::PushStore>(dataDir / "push.db");
  // The payload is cut out of the body that pushBody makes, so a queued notification carries the
  // same fields as one sent over HTTPS.
  const auto body = nlohmann::json::parse(pushBody(*message));
  store->queue(message->devicetoken, message->msg, standin::BadgeChange{true, 1},
               body["payload"].dump());
}

}  // namespace quillora::server
