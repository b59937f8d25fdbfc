// gamesessions/...: the player's sessions, the challenge alerts, creating a session and the
// answers that move one on. Every move checks the seat of the caller and the current status.
#include <algorithm>

#include "api.h"
#include "flow_limits.h"
#include "game_ends.h"
#include "notify.h"
#include "quillora/wire.h"
#include "records.h"
#include "util.h"

namespace quillora::server {

namespace {
// How long an unplayed new game answers for the same request sent again: long enough for a
// client library's resend, short enough not to swallow a second game a player means.
constexpr int64_t kRepeatWindowSeconds = 30;

int64_t listgenOf(Connection& db, int64_t player) {
  return db.integer("SELECT listgen FROM players WHERE id = ?1", {player}).value_or(-1);
}

void fetch(Context& ctx, const http::Request& req, http::Response& res, Connection& db,
           bool alerts) {
  const auto key = sha256Hex(req.header("fbtoken")) + (alerts ? 'a' : 'f') + req.header("blobid");
  auto list = ctx.sessionLists.find(key);
  if (list && nowSeconds() < list->proofExpires && listgenOf(db, list->player) == list->listgen) {
    requireSelf(list->player, req.matches[1].str());
    res.setContent(list->body, "application/json");
    return;
  }
  // The proof reads the player's listgen before the list is read, so a change made meanwhile
  // leaves the kept reply stale, never wrong.
  const auto proof = provePlayer(ctx, db, req);
  requireSelf(proof.player, req.matches[1].str());
  std::string body;
  body.reserve(512 + 360 * 20);  // a list of 20 sessions, the usual, without growing
  body += "{\"error\":false,\"items\":";
  appendSessionRecords(body, db, {proof.player, proof.name, proof.image}, alerts,
                       ctx.settings.maxSessionsPerPlayer());
  body += '}';
  if (ctx.sessionLists.keeps(key, body)) {
    ctx.sessionLists.store(key, std::make_shared<SessionList>(
                                    SessionList{proof.player, proof.listgen, proof.expires, body}));
  } else if (list) {
    ctx.sessionLists.forget(key);  // stale, and its successor is too large to keep
  }
  res.setContent(std::move(body), "application/json");
}

bool categoryOpenTo(Connection& db, int64_t category, int64_t player) {
  return db
      .integer(
          "SELECT c.id FROM categories c WHERE c.id = ?1 AND (c.sold = 0 OR EXISTS "
          "(SELECT 1 FROM purchases p WHERE p.player_id = ?2 AND p.item_id = c.id))",
          {category, player})
      .has_value();
}

// Every new game is a push to the other player and a row in two lists: a player starts only so
// many an hour, and neither list grows past its bound. A player's bound counts the games they
// made or accepted (moved in), not those others started with them: throw-away accounts cannot
// fill a player's list so that they can never play again. Those others are bounded apart (the
// strangers' challenges a day) and end after days with no move.
void limitNewGames(Context& ctx, Connection& db, int64_t caller, int64_t other, int64_t now) {
  const int64_t perHour = ctx.settings.gamesPerHour();
  auto recent = db.query(
      "SELECT count(*), min(created) FROM (SELECT created FROM gamesessions "
      "WHERE challenger = ?1 AND created > ?2 ORDER BY created DESC LIMIT ?3) AS recent",
      {caller, now - 3600, perHour});
  if (recent.step() && recent.integer(0) >= perHour) {
    throw ApiError(429, "too many new games this hour",
                   std::max<int64_t>(1, recent.integer(1) + 3600 - now));
  }
  const int64_t most = ctx.settings.maxSessionsPerPlayer();
  const char* count =
      "SELECT (SELECT count(*) FROM gamesessions WHERE player1_id = ?1 AND "
      "(challenger = ?1 OR accepted = 1)) + (SELECT count(*) FROM gamesessions WHERE "
      "player2_id = ?1 AND (challenger = ?1 OR accepted = 1))";
  if (db.integer(count, {caller}).value_or(0) >= most) {
    throw ApiError(429, "too many games under way", 3600);
  }
  if (db.integer(count, {other}).value_or(0) >= most) {
    throw ApiError(429, "that player has too many games under way", 3600);
  }
}

void create(Context& ctx, const http::Request& req, http::Response& res, Connection& db) {
  auto caller = authenticateAgreed(ctx, db, req);
  auto form = formFields(req);
  auto p1 = idOrThrow(field(form, "player1_id"));
  auto p2 = idOrThrow(field(form, "player2_id"));
  auto category = idOrThrow(field(form, "category"));
  if (p1 == p2 || (caller != p1 && caller != p2)) throw ApiError(403, "not your game");
  if (auto challenger = field(form, "challenger"); !challenger.empty())
    requireSelf(caller, challenger);
  int64_t other = caller == p1 ? p2 : p1;
  if (!db.integer("SELECT id FROM players WHERE id = ?1", {other})) {
    throw ApiError(404, "no such player");
  }
  if (blockedBetween(ctx, db, caller, other)) throw ApiError(403, "that player cannot be asked");
  if (!categoryOpenTo(db, category, caller)) throw ApiError(403, "topic not available");
  // Friends start games with each other as often as they like; a stranger's new game is one of
  // the few a player is given a day, so strangers cannot bury anyone in games.
  bool stranger = true;
  if (ctx.friendsOf) {
    auto fbid = db.query("SELECT fbid FROM players WHERE id = ?1", {other});
    const std::string otherFbid = fbid.step() ? fbid.text(0) : std::string();
    if (const auto friends = ctx.friendsOf(req.header("fbtoken")))
      stranger = std::find(friends->begin(), friends->end(), otherFbid) == friends->end();
  }
  const int64_t now = nowSeconds();
  std::optional<int64_t> id;
  bool repeat = false;
  transaction(db, [&] {  // two creates at once are counted one after the other
    // The same new game asked for again, as an HTTP client does when its connection died
    // before the reply: the game made a moment ago, still unplayed, is the answer, and nobody
    // is told twice.
    id = db.integer(
        "SELECT id FROM gamesessions WHERE player1_id = ?1 AND player2_id = ?2 AND "
        "category_id = ?3 AND challenger = ?4 AND status = 1 AND started = 1 AND drawing_id IS "
        "NULL AND created >= ?5 ORDER BY id DESC LIMIT 1",
        {p1, p2, category, caller, now - kRepeatWindowSeconds});
    repeat = id.has_value();
    if (repeat) return;
    limitNewGames(ctx, db, caller, other, now);
    if (stranger) {
      takeFlow(db, {"strangers", ctx.settings.strangerChallengesPerDay(), 86400},
               std::to_string(other), now, "that player has had enough games from strangers today");
    }
    // The app only ever starts games under way; challenges come from the server's own tools.
    id = db.integer(
        "INSERT INTO gamesessions(player1_id, player2_id, category_id, status, started, "
        "challenger, created, updated) VALUES (?1,?2,?3,1,1,?4,?5,?5) RETURNING id",
        {p1, p2, category, caller, now});
  });
  if (!repeat) notifyPlayer(ctx, db, other, caller, *id, "created");
  reply(res, {{"items", sessionRecord(db, *id)}});
}

// The end of a guessing turn as the app words it: what a repeat of it must say again.
std::string turnEnding(const http::Params& form) {
  std::string ending;
  for (const char* name : {"status", "started", "guessright", "contentitem", "addcoins"})
    ending += std::string(name) + "=" + field(form, name) + "&";
  return ending;
}

// The request that ended the caller's latest guessing turn of the session, sent again because
// its reply was lost on the way: the first reply, as it was. Anything else has no turn to end.
nlohmann::json repeatedEnding(Connection& db, int64_t gsid, int64_t caller,
                              const std::string& ending) {
  auto first =
      db.query("SELECT request, reply FROM turn_ends WHERE gamesession_id = ?1 AND player_id = ?2",
               {gsid, caller});
  if (!first.step() || first.text(0) != ending) throw ApiError(409, "not your guessing turn");
  return nlohmann::json::parse(first.text(1));
}

// The answers that move a session on, each checked against the caller's seat and the status.
void moveOn(Context& ctx, Connection& db, const http::Params& form, int64_t caller, int64_t gsid,
            nlohmann::json& body, std::string& push, int64_t& other) {
  auto session = loadSession(db, gsid);
  if (!session) throw ApiError(404, "no such game session");
  const int seat = seatOf(*session, caller);
  if (seat == 0) throw ApiError(403, "not your game");
  other = seat == 1 ? session->player2 : session->player1;

  if (!field(form, "meid").empty()) {
    // End of a guessing turn: a pass, or a right guess and its reward, once per turn.
    requireSelf(caller, field(form, "meid"));
    const int64_t guessing = seat == 2 ? 3 : 4;
    const auto ending = turnEnding(form);
    if (session->status != guessing) {
      body = repeatedEnding(db, gsid, caller, ending);  // pays nothing and tells nobody again
      return;
    }
    if (field(form, "status") != std::to_string(seat)) throw ApiError(400, "bad status");
    // At a person's pace: two accounts playing each other cannot farm coins faster.
    takeFlow(db, {"turns", ctx.settings.turnsPerHour(), 3600}, std::to_string(caller), nowSeconds(),
             "too many turns this hour");
    const auto addcoins = field(form, "addcoins");
    const auto reward = std::to_string(wire::kRightGuessCoins);
    const bool right = field(form, "guessright") == "1";
    if (addcoins != "0" && addcoins != reward) throw ApiError(403, "coins refused");
    if ((addcoins == reward) != right) throw ApiError(403, "coins refused");
    if (right) {
      auto item = idOrThrow(field(form, "contentitem"));
      if (!session->drawing || *session->drawing != item) throw ApiError(409, "not this drawing");
      db.exec("UPDATE usercontents SET guessed = 1 WHERE id = ?1", {item});
      const int64_t coinsItem = wire::kCoins;
      const auto coins = db.integer(
          "UPDATE inventories SET value = value + ?3 WHERE player_id = ?1 AND item_id = ?2 "
          "RETURNING value",
          {caller, coinsItem, int64_t{wire::kRightGuessCoins}});
      body["coins"] = std::to_string(coins.value_or(0));
    }
    db.exec(
        "UPDATE gamesessions SET status = ?2, started = 1, drawing_id = NULL, updated = ?3, "
        "accepted = CASE WHEN challenger = ?4 THEN accepted ELSE 1 END WHERE id = ?1",
        {gsid, int64_t{seat}, nowSeconds(), caller});
    db.exec(
        "INSERT INTO turn_ends(gamesession_id, player_id, request, reply, created) VALUES "
        "(?1,?2,?3,?4,?5) ON CONFLICT(gamesession_id, player_id) DO UPDATE SET request = "
        "excluded.request, reply = excluded.reply, created = excluded.created",
        {gsid, caller, ending, body.dump(), nowSeconds()});
    push = "turn";
  } else if (field(form, "deleteme") == "1" && field(form, "status").empty()) {
    // "Remove game": either player ends it, whoever's turn it is, and the other is told.
    endGame(db, gsid);
    push = "ended";
  } else if (field(form, "deleteme") == "1") {
    if (seat != 2 || session->status != 0) throw ApiError(409, "nothing to decline");
    endGame(db, gsid);
  } else if (field(form, "status") == "1" && field(form, "started") == "0") {
    if (seat != 2 || session->status != 0) throw ApiError(409, "nothing to accept");
    db.exec(
        "UPDATE gamesessions SET status = 1, started = 0, updated = ?2, accepted = 1 WHERE id = ?1",
        {gsid, nowSeconds()});
    push = "turn";
  } else if (field(form, "status") == "1" && field(form, "started") == "1") {
    if (seat != 1 || session->status != 1) throw ApiError(409, "nothing to acknowledge");
    db.exec("UPDATE gamesessions SET started = 1, updated = ?2 WHERE id = ?1",
            {gsid, nowSeconds()});
  } else {
    throw ApiError(400, "unknown action");
  }
}

void alertAction(Context& ctx, const http::Request& req, http::Response& res, Connection& db) {
  auto caller = authenticatePlayer(ctx, db, req);
  auto form = formFields(req);
  auto gsid = idOrThrow(field(form, "gsid"));

  nlohmann::json body;
  std::string push;
  int64_t other = 0;
  transaction(db, [&] {
    body = nlohmann::json::object();
    push.clear();
    moveOn(ctx, db, form, caller, gsid, body, push, other);
  });
  if (!push.empty()) notifyPlayer(ctx, db, other, caller, gsid, push);
  reply(res, body);
}
}  // namespace

void mountSessions(http::Router& server, Context& ctx) {
  const std::string base = kApiRoot + "gamesessions";
  server.get(base + "/fetch/([^/]+)",
             guarded(ctx, [](Context& ctx, const http::Request& req, http::Response& res,
                             Connection& db) { fetch(ctx, req, res, db, false); }));
  server.get(base + "/alerts/([^/]+)",
             guarded(ctx, [](Context& ctx, const http::Request& req, http::Response& res,
                             Connection& db) { fetch(ctx, req, res, db, true); }));
  server.post(base + "/alertaction", guarded(ctx, alertAction));
  server.post(base + "/?", guarded(ctx, create));
}

}  // namespace quillora::server
