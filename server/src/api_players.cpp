// players/...: sign-in lookup (which creates new players), device token, picture, terms, and the
// two opponent lookups.
#include "api.h"
#include "json_text.h"
#include "records.h"
#include "util.h"

namespace quillora::server {

namespace {
void giveStartingInventory(Connection& db, int64_t player, const Settings& settings) {
  const char* sql =
      "INSERT OR IGNORE INTO inventories(player_id, item_id, value) VALUES (?1,?2,?3)";
  db.exec(sql, {player, int64_t{2}, int64_t{settings.startingCoins()}});
  db.exec(sql, {player, int64_t{5}, int64_t{settings.startingBombs()}});
  db.exec(sql, {player, int64_t{7}, int64_t{0}});
}

void findByFacebook(Context& ctx, const httplib::Request& req, httplib::Response& res,
                    Connection& db) {
  auto form = formFields(req);
  // The token says who this is; the path only has to agree.
  auto fbid = ctx.tokens->facebookId(field(form, "fbtoken"));
  if (!fbid || *fbid != req.matches[1].str()) throw ApiError(403, "token not valid");
  auto platform = field(form, "platform") == "0" ? int64_t{0} : int64_t{1};
  auto clip = [](std::string s, size_t n) { return cleanUtf8(s.size() > n ? s.substr(0, n) : s); };

  Transaction tx(db);
  auto id = db.integer("SELECT id FROM players WHERE fbid = ?1", {*fbid});
  if (!id) {
    db.exec(
        "INSERT INTO players(fbid, name, email, installid, blobid, devicetoken, platform, "
        "created) VALUES (?1,?2,?3,?4,?5,?6,?7,?8)",
        {*fbid, clip(field(form, "name"), 100), clip(field(form, "email"), 200),
         clip(field(form, "installid"), 100), randomHex(32), clip(field(form, "devicetoken"), 400),
         platform, nowSeconds()});
    id = db.lastInsertId();
    giveStartingInventory(db, *id, ctx.settings);
  } else if (auto name = field(form, "name"); !name.empty()) {
    db.exec("UPDATE players SET name = ?2 WHERE id = ?1", {*id, clip(name, 100)});
  }
  db.exec("INSERT OR IGNORE INTO player_tokens(player_id, token_hash, created) VALUES (?1,?2,?3)",
          {*id, sha256Hex(field(form, "fbtoken")), nowSeconds()});
  auto record = playerRecord(db, *id);
  tx.commit();
  reply(res, {{"items", record}});
}

void updateToken(const httplib::Request& req, httplib::Response& res, Connection& db) {
  auto caller = authenticatePlayer(db, req);
  requireSelf(caller, req.matches[1].str());
  auto form = formFields(req);
  auto token = field(form, "token");
  if (token.size() > 400) throw ApiError(400, "token too long");
  db.exec("UPDATE players SET devicetoken = ?2, platform = ?3 WHERE id = ?1",
          {caller, token, field(form, "platform") == "0" ? int64_t{0} : int64_t{1}});
  reply(res, {});
}

void setImage(const httplib::Request& req, httplib::Response& res, Connection& db) {
  auto caller = authenticatePlayer(db, req);
  requireSelf(caller, req.matches[1].str());
  auto image = field(formFields(req), "image");
  // Only the placeholder or one of the caller's own portraits can become their picture.
  bool own = db.integer(
                   "SELECT id FROM usercontents WHERE link = ?1 AND byplayer_id = ?2 AND "
                   "status IN (?3, ?4) AND removed = 0",
                   {image, caller, int64_t{wire::kCameraPicture}, int64_t{wire::kProfilePicture}})
                 .has_value();
  if (image != wire::kPlaceholderLink && !own) throw ApiError(403, "not your picture");
  db.exec("UPDATE players SET image = ?2 WHERE id = ?1", {caller, image});
  reply(res, {});
}

void termsAgreed(const httplib::Request& req, httplib::Response& res, Connection& db) {
  auto caller = authenticatePlayer(db, req);
  requireSelf(caller, req.matches[1].str());
  db.exec("UPDATE players SET termsagreed = 1 WHERE id = ?1", {caller});
  reply(res, {});
}

void newPlayer(const httplib::Request& req, httplib::Response& res, Connection& db) {
  auto caller = authenticatePlayer(db, req);
  requireSelf(caller, req.matches[1].str());
  // A stranger: any other player, preferring those who can be told by a push notification.
  auto other = db.integer(
      "SELECT id FROM players WHERE id != ?1 ORDER BY devicetoken = '', random() LIMIT 1",
      {caller});
  auto items = nlohmann::json::array();
  if (other) items.push_back(opponentRecord(db, *other));
  reply(res, {{"items", items}});
}

void knownPlayer(const httplib::Request& req, httplib::Response& res, Connection& db) {
  auto caller = authenticatePlayer(db, req);
  requireSelf(caller, req.matches[1].str());
  auto other = db.integer("SELECT id FROM players WHERE fbid = ?1 AND id != ?2",
                          {req.matches[2].str(), caller});
  auto items = nlohmann::json::array();
  if (other) items.push_back(opponentRecord(db, *other));
  reply(res, {{"items", items}});
}
}  // namespace

void mountPlayers(httplib::Server& server, Context& ctx) {
  const std::string base = kApiRoot + "players/";
  server.Post(base + "findbyfb/([^/]+)", guarded(ctx, [&ctx](auto& req, auto& res, auto& db) {
                findByFacebook(ctx, req, res, db);
              }));
  server.Post(base + "updatetoken/([^/]+)", guarded(ctx, updateToken));
  server.Post(base + "setimage/([^/]+)", guarded(ctx, setImage));
  server.Post(base + "termsagreed/([^/]+)", guarded(ctx, termsAgreed));
  server.Get(base + "newplayer/([^/]+)", guarded(ctx, newPlayer));
  server.Get(base + "knownplayer/([^/]+)/([^/]+)", guarded(ctx, knownPlayer));
}

}  // namespace quillora::server
