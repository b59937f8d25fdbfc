#include "records.h"

#include "api.h"

namespace quillora::server {

namespace {
std::string str(int64_t n) {
  return std::to_string(n);
}

std::string imageOrPlaceholder(std::string image) {
  return image.empty() ? std::string(kPlaceholderLink) : image;
}

nlohmann::json sessionFromRow(const Statement& row) {
  return {{"id", str(row.integer(0))},
          {"status", str(row.integer(1))},
          {"started", str(row.integer(2))},
          {"challenger", str(row.integer(3))},
          {"player1_id", str(row.integer(4))},
          {"player2_id", str(row.integer(5))},
          {"player1",
           {{"id", str(row.integer(4))},
            {"name", row.text(6)},
            {"image", imageOrPlaceholder(row.text(7))}}},
          {"player2",
           {{"id", str(row.integer(5))},
            {"name", row.text(8)},
            {"image", imageOrPlaceholder(row.text(9))}}},
          {"category", {{"id", str(row.integer(10))}, {"name", row.text(11)}}}};
}

#define QUILLORA_SESSION_COLUMNS                                                          \
  "SELECT g.id, g.status, g.started, g.challenger, g.player1_id, g.player2_id, p1.name, " \
  "p1.image, p2.name, p2.image, c.id, c.name FROM gamesessions g "                        \
  "JOIN players p1 ON p1.id = g.player1_id JOIN players p2 ON p2.id = g.player2_id "      \
  "JOIN categories c ON c.id = g.category_id "
}  // namespace

nlohmann::json playerRecord(Connection& db, int64_t playerId) {
  auto row = db.query(
      "SELECT id, fbid, name, email, image, installid, blobid, devicetoken, platform, locale, "
      "termsagreed, opentorandom FROM players WHERE id = ?1",
      {playerId});
  if (!row.step()) throw ApiError(404, "no such player");
  return {{"id", str(row.integer(0))},
          {"fbid", row.text(1)},
          {"name", row.text(2)},
          {"email", row.text(3)},
          {"image", row.text(4)},  // "" tells the app to bring its profile picture
          {"installid", row.text(5)},
          {"blobid", row.text(6)},
          {"devicetoken", row.text(7)},
          {"platform", str(row.integer(8))},
          {"locale", str(row.integer(9))},
          {"termsagreed", row.integer(10)},
          {"opentorandom", row.integer(11)}};
}

nlohmann::json opponentRecord(Connection& db, int64_t playerId) {
  auto row =
      db.query("SELECT id, name, image, opentorandom FROM players WHERE id = ?1", {playerId});
  if (!row.step()) throw ApiError(404, "no such player");
  return {{"id", str(row.integer(0))},
          {"name", row.text(1)},
          {"image", imageOrPlaceholder(row.text(2))},
          {"opentorandom", row.integer(3)}};
}

nlohmann::json sessionRecords(Connection& db, int64_t playerId, bool alertsOnly) {
  auto rows =
      alertsOnly
          ? db.query(QUILLORA_SESSION_COLUMNS
                     "WHERE (g.player2_id = ?1 AND g.status = 0) OR "
                     "(g.player1_id = ?1 AND g.status = 1 AND g.started = 0) ORDER BY g.id DESC",
                     {playerId})
          : db.query(QUILLORA_SESSION_COLUMNS
                     "WHERE g.player1_id = ?1 OR g.player2_id = ?1 ORDER BY g.id DESC",
                     {playerId});
  auto items = nlohmann::json::array();
  while (rows.step()) items.push_back(sessionFromRow(rows));
  return items;
}

nlohmann::json sessionRecord(Connection& db, int64_t sessionId) {
  auto row = db.query(QUILLORA_SESSION_COLUMNS "WHERE g.id = ?1", {sessionId});
  if (!row.step()) throw ApiError(404, "no such game session");
  return sessionFromRow(row);
}

std::optional<SessionRow> loadSession(Connection& db, int64_t sessionId) {
  auto row = db.query(
      "SELECT id, player1_id, player2_id, category_id, status, started, drawing_id "
      "FROM gamesessions WHERE id = ?1",
      {sessionId});
  if (!row.step()) return std::nullopt;
  SessionRow s{row.integer(0), row.integer(1), row.integer(2), row.integer(3),
               row.integer(4), row.integer(5), std::nullopt};
  if (!row.isNull(6)) s.drawing = row.integer(6);
  return s;
}

}  // namespace quillora::server
