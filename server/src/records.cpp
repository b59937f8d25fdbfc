#include "records.h"

#include "api.h"
#include "json_text.h"

namespace quillora::server {

namespace {
std::string str(int64_t n) {
  return std::to_string(n);
}

std::string imageOrPlaceholder(std::string image) {
  return image.empty() ? std::string(wire::kPlaceholderLink) : image;
}

void appendPlayer(std::string& out, int64_t id, std::string_view name, std::string_view image) {
  JsonObjectWriter player(out);
  player.textOf("id", id)
      .text("name", name)
      .text("image", image.empty() ? wire::kPlaceholderLink : image);
}

void appendSession(std::string& out, const Statement& row) {
  JsonObjectWriter session(out);
  session.textOf("id", row.integer(0))
      .textOf("status", row.integer(1))
      .textOf("started", row.integer(2))
      .textOf("challenger", row.integer(3))
      .textOf("player1_id", row.integer(4))
      .textOf("player2_id", row.integer(5));
  appendPlayer(session.raw("player1"), row.integer(4), row.view(6), row.view(7));
  appendPlayer(session.raw("player2"), row.integer(5), row.view(8), row.view(9));
  JsonObjectWriter category(session.raw("category"));
  category.textOf("id", row.integer(10)).text("name", row.view(11));
}

// A list's columns: the session, the player other than the list's owner (?1), the topic.
#define QUILLORA_LIST_COLUMNS                                                            \
  "SELECT g.id, g.status, g.started, g.challenger, g.player1_id, g.player2_id, o.name, " \
  "o.image, c.id, c.name FROM gamesessions g JOIN players o ON o.id = CASE WHEN "        \
  "g.player1_id = ?1 THEN g.player2_id ELSE g.player1_id END "                           \
  "JOIN categories c ON c.id = g.category_id "

#define QUILLORA_SESSION_COLUMNS                                                          \
  "SELECT g.id, g.status, g.started, g.challenger, g.player1_id, g.player2_id, p1.name, " \
  "p1.image, p2.name, p2.image, c.id, c.name FROM gamesessions g "                        \
  "JOIN players p1 ON p1.id = g.player1_id JOIN players p2 ON p2.id = g.player2_id "      \
  "JOIN categories c ON c.id = g.category_id "
}  // namespace

nlohmann::json playerRecord(Connection& db, int64_t playerId, const std::string& blobid) {
  auto row = db.query(
      "SELECT id, fbid, name, email, image, installid, '', devicetoken, platform, locale, "
      "termsagreed, opentorandom FROM players WHERE id = ?1",
      {playerId});
  if (!row.step()) throw ApiError(404, "no such player");
  return {{"id", str(row.integer(0))},
          {"fbid", row.text(1)},
          {"name", row.text(2)},
          {"email", row.text(3)},
          {"image", row.text(4)},  // "" tells the app to bring its profile picture
          {"installid", row.text(5)},
          {"blobid", blobid},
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

void appendSessionRecords(std::string& out, Connection& db, const ListOwner& owner, bool alertsOnly,
                          int64_t limit) {
  // One query: the sessions, each with the other player and the topic. The owner's own
  // record is the same in every row, so it is written once and copied in.
  std::string self;
  appendPlayer(self, owner.id, owner.name, owner.image);
  auto rows =
      alertsOnly
          ? db.query(QUILLORA_LIST_COLUMNS
                     "WHERE (g.player2_id = ?1 AND g.status = 0) OR "
                     "(g.player1_id = ?1 AND g.status = 1 AND g.started = 0) "
                     "ORDER BY g.id DESC LIMIT ?2",
                     {owner.id, limit})
          : db.query(QUILLORA_LIST_COLUMNS
                     "WHERE g.player1_id = ?1 OR g.player2_id = ?1 ORDER BY g.id DESC LIMIT ?2",
                     {owner.id, limit});
  out += '[';
  for (bool first = true; rows.step(); first = false) {
    if (!first) out += ',';
    const int64_t player1 = rows.integer(4), player2 = rows.integer(5);
    JsonObjectWriter session(out);
    session.textOf("id", rows.integer(0))
        .textOf("status", rows.integer(1))
        .textOf("started", rows.integer(2))
        .textOf("challenger", rows.integer(3))
        .textOf("player1_id", player1)
        .textOf("player2_id", player2);
    const bool ownerFirst = player1 == owner.id;
    if (ownerFirst) {
      session.raw("player1") += self;
      appendPlayer(session.raw("player2"), player2, rows.view(6), rows.view(7));
    } else {
      appendPlayer(session.raw("player1"), player1, rows.view(6), rows.view(7));
      session.raw("player2") += self;
    }
    JsonObjectWriter category(session.raw("category"));
    category.textOf("id", rows.integer(8)).text("name", rows.view(9));
  }
  out += ']';
}

nlohmann::json sessionRecord(Connection& db, int64_t sessionId) {
  auto row = db.query(QUILLORA_SESSION_COLUMNS "WHERE g.id = ?1", {sessionId});
  if (!row.step()) throw ApiError(404, "no such game session");
  std::string text;
  appendSession(text, row);
  return nlohmann::json::parse(text);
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
