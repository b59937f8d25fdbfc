#include "records.h"

#include <algorithm>
#include <charconv>
#include <vector>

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

// A player's list, newest first: their sessions in the seat of player 1 and in the seat of
// player 2 (WHERE1 and WHERE2 narrow each, for the alerts), each with the other player and the
// topic. Each seat's sessions come in id order from its index (player, id), so the two are
// merged rather than sorted; the engines want that said differently. SQLite merges the two
// halves of a UNION ALL by the order each index gives.
#define QUILLORA_SQLITE_LIST(WHERE1, WHERE2)                                                 \
  "SELECT g.id, g.status, g.started, g.challenger, g.player1_id, g.player2_id, o.name, "     \
  "o.image, c.id, c.name FROM gamesessions g JOIN players o ON o.id = g.player2_id "         \
  "JOIN categories c ON c.id = g.category_id WHERE g.player1_id = ?1 " WHERE1                \
  " UNION ALL SELECT g.id, g.status, g.started, g.challenger, g.player1_id, g.player2_id, "  \
  "o.name, o.image, c.id, c.name FROM gamesessions g JOIN players o ON o.id = g.player1_id " \
  "JOIN categories c ON c.id = g.category_id WHERE g.player2_id = ?1 AND g.player1_id <> "   \
  "?1 " WHERE2 " ORDER BY 1 DESC LIMIT ?2"
// PostgreSQL's prepared (generic) plan needs each half cut at the limit in a subquery of its
// own to walk the two index ranges backwards and merge them; given an OR of the seats, or the
// bare UNION ALL, it walks every session by id, or sorts all of the player's.
#define QUILLORA_POSTGRES_LIST(WHERE1, WHERE2)                                                 \
  "SELECT g.id, g.status, g.started, g.challenger, g.player1_id, g.player2_id, o.name, "       \
  "o.image, c.id, c.name FROM (SELECT * FROM (SELECT id, status, started, challenger, "        \
  "player1_id, player2_id, category_id, player2_id AS other FROM gamesessions g WHERE "        \
  "player1_id = ?1 " WHERE1                                                                    \
  " ORDER BY id DESC LIMIT ?2) AS first_seat UNION ALL SELECT * "                              \
  "FROM (SELECT id, status, started, challenger, player1_id, player2_id, category_id, "        \
  "player1_id AS other FROM gamesessions g WHERE player2_id = ?1 AND player1_id <> ?1 " WHERE2 \
  " ORDER BY id DESC LIMIT ?2) AS second_seat) AS g JOIN players o ON o.id = g.other "         \
  "JOIN categories c ON c.id = g.category_id ORDER BY g.id DESC LIMIT ?2"
// Alerts: accepted challenges waiting for player 1's acknowledgement, challenges waiting for
// player 2's answer.
#define QUILLORA_ALERTS_FIRST "AND g.status = 1 AND g.started = 0"
#define QUILLORA_ALERTS_SECOND "AND g.status = 0"

void appendNumber(std::string& out, int64_t n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, static_cast<size_t>(end - digits));
}

// {"id":"N","name":...,"image":...} with fixed pieces appended whole, as these are written
// hundreds of times for a list.
void appendListedPlayer(std::string& out, int64_t id, std::string_view name,
                        std::string_view image) {
  using namespace std::string_view_literals;
  out += R"({"id":")"sv;
  appendNumber(out, id);
  out += R"(","name":)"sv;
  appendJsonString(out, name);
  out += R"(,"image":)"sv;
  appendJsonString(out, image.empty() ? wire::kPlaceholderLink : image);
  out += '}';
}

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
  using namespace std::string_view_literals;
  const bool sqlite = db.engine() == Engine::Sqlite;
  auto rows =
      alertsOnly
          ? sqlite ? db.query(QUILLORA_SQLITE_LIST(QUILLORA_ALERTS_FIRST, QUILLORA_ALERTS_SECOND),
                              {owner.id, limit})
                   : db.query(QUILLORA_POSTGRES_LIST(QUILLORA_ALERTS_FIRST, QUILLORA_ALERTS_SECOND),
                              {owner.id, limit})
      : sqlite ? db.query(QUILLORA_SQLITE_LIST("", ""), {owner.id, limit})
               : db.query(QUILLORA_POSTGRES_LIST("", ""), {owner.id, limit});
  // What is the same in many rows is written once: the owner's record in every one, each topic
  // in the rows of its sessions.
  std::string self;
  appendListedPlayer(self, owner.id, owner.name, owner.image);
  std::vector<std::pair<int64_t, std::string>> topics;
  out += '[';
  for (bool first = true; rows.step(); first = false) {
    if (!first) out += ',';
    const int64_t player1 = rows.integer(4), player2 = rows.integer(5);
    out += R"({"id":")"sv;
    appendNumber(out, rows.integer(0));
    out += R"(","status":")"sv;
    appendNumber(out, rows.integer(1));
    out += R"(","started":")"sv;
    appendNumber(out, rows.integer(2));
    out += R"(","challenger":")"sv;
    appendNumber(out, rows.integer(3));
    out += R"(","player1_id":")"sv;
    appendNumber(out, player1);
    out += R"(","player2_id":")"sv;
    appendNumber(out, player2);
    out += R"(","player1":)"sv;
    if (player1 == owner.id) {
      out += self;
      out += R"(,"player2":)"sv;
      appendListedPlayer(out, player2, rows.view(6), rows.view(7));
    } else {
      appendListedPlayer(out, player1, rows.view(6), rows.view(7));
      out += R"(,"player2":)"sv;
      out += self;
    }
    out += R"(,"category":)"sv;
    const int64_t topic = rows.integer(8);
    auto known = std::find_if(topics.begin(), topics.end(),
                              [&](const auto& entry) { return entry.first == topic; });
    if (known == topics.end()) {
      std::string text = R"({"id":")";
      appendNumber(text, topic);
      text += R"(","name":)"sv;
      appendJsonString(text, rows.view(9));
      text += '}';
      known = topics.emplace(topics.end(), topic, std::move(text));
    }
    out += known->second;
    out += '}';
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
