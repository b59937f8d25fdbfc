// players/...: sign-in lookup (which creates new players), device token, picture, terms, and the
// two opponent lookups.
#include "api.h"
#include "flow_limits.h"
#include "json_text.h"
#include "records.h"
#include "util.h"

namespace quillora::server {

namespace {
// Existing rows win over these values, so running it again for a player would not reset what they
// have spent or earned. Item 2 starts with the coins of the settings, item 5 with the bombs and
// item 7 with none.
void giveStartingInventory(Connection& db, int64_t player, const Settings& settings) {
  const char* sql =
      "INSERT INTO inventories(player_id, item_id, value) VALUES (?1,?2,?3) ON CONFLICT DO "
      "NOTHING";
  db.exec(sql, {player, int64_t{2}, int64_t{settings.startingCoins()}});
  db.exec(sql, {player, int64_t{5}, int64_t{settings.startingBombs()}});
  db.exec(sql, {player, int64_t{7}, int64_t{0}});
}

void findByFacebook(Context& ctx, const http::Request& req, http::Response& res, Connection& db) {
  auto form = formFields(req);
  // Tokens guessed or stolen are tried by the thousand: an address whose sign-ins the Graph
  // refused too often waits before the Graph is asked again for it.
  const FlowLimit refused{"signins", ctx.settings.unknownSignInsPerAddress(), 600};
  const int64_t now = nowSeconds();
  const auto client = clientOf(req.remoteAddress);
  if (const auto wait = flowWait(db, refused, client, now); wait > 0) {
    throw ApiError(429, "too many sign-ins with unknown tokens from this address", wait);
  }
  // The token says who this is; the path only has to agree.
  const auto token = field(form, "fbtoken");
  const auto answer = ctx.tokens->check(token);
  if (answer.state == TokenAnswer::Unreachable) {
    throw ApiError(503, "sign-in cannot be checked now", 30);
  }
  if (answer.state != TokenAnswer::Known || answer.fbid != req.matches[1].str()) {
    countFlow(db, refused, client, now);
    throw ApiError(403, "token not valid");
  }
  const auto& fbid = answer.fbid;
  const auto blobid = blobidFor(ctx.blobKey, fbid);
  auto platform = field(form, "platform") == "0" ? int64_t{0} : int64_t{1};
  auto clip = [](std::string s, size_t n) { return cleanUtf8(s.size() > n ? s.substr(0, n) : s); };

  nlohmann::json record;
  transaction(db, [&] {
    auto id = db.integer("SELECT id FROM players WHERE fbid = ?1", {fbid});
    if (!id) {
      id = db.integer(
          "INSERT INTO players(fbid, name, email, installid, blobid, devicetoken, platform, "
          "created) VALUES (?1,?2,?3,?4,?5,?6,?7,?8) RETURNING id",
          {fbid, clip(field(form, "name"), 100), clip(field(form, "email"), 200),
           clip(field(form, "installid"), 100), sha256Hex(blobid),
           clip(field(form, "devicetoken"), 400), platform, nowSeconds()});
      giveStartingInventory(db, *id, ctx.settings);
    } else if (auto name = field(form, "name"); !name.empty()) {
      db.exec("UPDATE players SET name = ?2 WHERE id = ?1", {*id, clip(name, 100)});
    }
    // The proof holds until the Graph's answer it rests on is as old as the Graph cache
    // allows.
    db.exec(
        "INSERT INTO player_tokens(player_id, token_hash, created, checked) VALUES (?1,?2,?3,?4) "
        "ON CONFLICT(player_id, token_hash) DO UPDATE SET checked = excluded.checked",
        {*id, sha256Hex(token), nowSeconds(), answer.askedAt});
    record = playerRecord(db, *id, blobid);
  });
  reply(res, {{"items", record}});
}

void updateToken(Context& ctx, const http::Request& req, http::Response& res, Connection& db) {
  auto caller = authenticatePlayer(ctx, db, req);
  requireSelf(caller, req.matches[1].str());
  auto form = formFields(req);
  auto token = field(form, "token");
  // Too long a token is refused here, whereas findByFacebook cuts it to 400 bytes. An empty one is
  // accepted, and newPlayer then ranks the player behind those with a token.
  if (token.size() > 400) throw ApiError(400, "token too long");
  db.exec("UPDATE players SET devicetoken = ?2, platform = ?3 WHERE id = ?1",
          {caller, token, field(form, "platform") == "0" ? int64_t{0} : int64_t{1}});
  reply(res, {});
}

void setImage(Context& ctx, const http::Request& req, http::Response& res, Connection& db) {
  auto caller = authenticatePlayer(ctx, db, req);
  requireSelf(caller, req.matches[1].str());
  auto image = field(formFields(req), "image");
  transaction(db, [&] {
    // Only the placeholder or one of the caller's own portraits can become their picture.
    bool own = db.integer(
                     "SELECT id FROM usercontents WHERE link = ?1 AND byplayer_id = ?2 AND "
                     "status IN (?3, ?4) AND removed = 0",
                     {image, caller, int64_t{wire::kCameraPicture}, int64_t{wire::kProfilePicture}})
                   .has_value();
    // Throwing inside the transaction skips the update. With check and update together, the
    // picture cannot be marked removed between the two.
    if (image != wire::kPlaceholderLink && !own) throw ApiError(403, "not your picture");
    db.exec("UPDATE players SET image = ?2 WHERE id = ?1", {caller, image});
  });
  reply(res, {});
}

void termsAgreed(Context& ctx, const http::Request& req, http::Response& res, Connection& db) {
  auto caller = authenticatePlayer(ctx, db, req);
  requireSelf(caller, req.matches[1].str());
  // Agreeing again changes nothing, so a client may repeat the call.
  db.exec("UPDATE players SET termsagreed = 1 WHERE id = ?1", {caller});
  reply(res, {});
}

void newPlayer(Context& ctx, const http::Request& req, http::Response& res, Connection& db) {
  auto caller = authenticatePlayer(ctx, db, req);
  requireSelf(caller, req.matches[1].str());
  // A stranger: any other player, preferring those who can be told by a push notification, and
  // none who has had today's games from strangers already (a game with them would be refused), and
  // never one of the two blocked the other (a few are drawn, so that a block seldom leaves none).
  const int64_t day = 86400, now = nowSeconds();
  std::vector<int64_t> drawn;
  {
    auto rows = db.query(
        "SELECT id FROM players p WHERE id != ?1 AND NOT EXISTS (SELECT 1 FROM flow_counts f "
        "WHERE f.name = 'strangers:' || p.id AND f.window_start = ?2 AND f.count >= ?3) "
        "ORDER BY devicetoken = '', random() LIMIT 8",
        {caller, now - now % day, ctx.settings.strangerChallengesPerDay()});
    while (rows.step()) drawn.push_back(rows.integer(0));
  }
  auto items = nlohmann::json::array();
  for (int64_t other : drawn) {
    if (blockedBetween(ctx, db, caller, other)) continue;
    items.push_back(opponentRecord(db, other));
    break;
  }
  reply(res, {{"items", items}});
}

void knownPlayer(Context& ctx, const http::Request& req, http::Response& res, Connection& db) {
  auto caller = authenticatePlayer(ctx, db, req);
  requireSelf(caller, req.matches[1].str());
  auto other = db.integer("SELECT id FROM players WHERE fbid = ?1 AND id != ?2",
                          {req.matches[2].str(), caller});
  auto items = nlohmann::json::array();
  if (other && !blockedBetween(ctx, db, caller, *other))
    items.push_back(opponentRecord(db, *other));
  reply(res, {{"items", items}});
}
}  // namespace

// In findbyfb the path names a Facebook id, checked against the token's owner. In the other routes
// the first part is the player's own id, which requireSelf compares with the proven caller.
void mountPlayers(http::Router& server, Context& ctx) {
  const std::string base = kApiRoot + "players/";
  server.post(base + "findbyfb/([^/]+)", guarded(ctx, findByFacebook));
  server.post(base + "updatetoken/([^/]+)", guarded(ctx, updateToken));
  server.post(base + "setimage/([^/]+)", guarded(ctx, setImage));
  server.post(base + "termsagreed/([^/]+)", guarded(ctx, termsAgreed));
  server.get(base + "newplayer/([^/]+)", guarded(ctx, newPlayer));
  server.get(base + "knownplayer/([^/]+)/([^/]+)", guarded(ctx, knownPlayer));
}

}  // namespace quillora::server
