// Topics, celebrities, inventories and purchases; and the connection check.
#include "api.h"
#include "economy.h"
#include "util.h"

namespace quillora::server {

namespace {
// The path names the player, but the token decides: requireSelf refuses a path id that is not the
// caller's, so one player cannot list another's purchased topics.
void categories(Context& ctx, const http::Request& req, http::Response& res, Connection& db) {
  auto caller = authenticatePlayer(ctx, db, req);
  requireSelf(caller, req.matches[1].str());
  // Two groups: the free topics, then the ones this player bought.
  auto free = nlohmann::json::array(), bought = nlohmann::json::array();
  // EXISTS rather than a join: a topic with several purchase rows still comes back once.
  auto rows = db.query(
      "SELECT c.id, c.name, c.sold FROM categories c WHERE c.sold = 0 OR EXISTS "
      "(SELECT 1 FROM purchases p WHERE p.player_id = ?1 AND p.item_id = c.id) ORDER BY c.sort",
      {caller});
  // Rows arrive in sort order and are only appended, so each group keeps that order without
  // sorting again.
  while (rows.step()) {
    (rows.integer(2) ? bought : free)
        .push_back({{"id", std::to_string(rows.integer(0))}, {"name", rows.text(1)}});
  }
  // Always two arrays, free first, even when one is empty: a group is known by its position alone.
  reply(res, {{"items", nlohmann::json::array({free, bought})}});
}

void questions(Context& ctx, const http::Request& req, http::Response& res, Connection& db) {
  auto caller = authenticatePlayer(ctx, db, req);
  auto category = idOrThrow(req.matches[1].str());
  // A topic for sale shows its celebrities to those who bought it, and to the players of a game
  // on it: the other player draws on the buyer's topic too.
  if (db.integer("SELECT id FROM categories c WHERE c.id = ?1 AND c.sold = 1 AND NOT EXISTS "
                 "(SELECT 1 FROM purchases p WHERE p.player_id = ?2 AND p.item_id = c.id) AND "
                 "NOT EXISTS (SELECT 1 FROM gamesessions g WHERE g.player1_id = ?2 AND "
                 "g.category_id = c.id) AND NOT EXISTS (SELECT 1 FROM gamesessions g WHERE "
                 "g.player2_id = ?2 AND g.category_id = c.id)",
                 {category, caller})) {
    // The query finds a row only when access is refused: for sale, not bought, and no game on it
    // in either seat. An unknown id finds none, passes here and ends in the 404 below.
    throw ApiError(403, "topic neither bought nor in a game of yours");
  }
  auto rows =
      db.query("SELECT id, value FROM questions WHERE category_id = ?1 ORDER BY sort", {category});
  auto items = nlohmann::json::array();
  while (rows.step()) {
    items.push_back({{"id", std::to_string(rows.integer(0))}, {"value", rows.text(1)}});
  }
  // An unknown topic and one without any questions get the same answer.
  if (items.empty()) throw ApiError(404, "no such topic");
  reply(res, {{"items", items}});
}

void inventory(Context& ctx, const http::Request& req, http::Response& res, Connection& db) {
  auto caller = authenticatePlayer(ctx, db, req);
  requireSelf(caller, req.matches[1].str());
  // An item the player has no row for is left out of the reply, not given as 0.
  auto rows = db.query(
      "SELECT item_id, value FROM inventories WHERE player_id = ?1 AND item_id IN (?2, ?3, ?4) "
      "ORDER BY item_id",
      {caller, int64_t{wire::kCoins}, int64_t{wire::kBombs}, int64_t{wire::kPaint}});
  auto items = nlohmann::json::array();
  while (rows.step()) {
    int64_t item = rows.integer(0);
    // Anything that is neither coins nor bombs is called paint, which holds only because the query
    // admits just these three ids. An item added to the IN list needs its name here too.
    const char* name = item == wire::kCoins ? "coins" : item == wire::kBombs ? "bombs" : "paint";
    items.push_back({{"item_id", std::to_string(item)},
                     {"item", {{"id", std::to_string(item)}, {"name", name}}},
                     {"value", std::to_string(rows.integer(1))}});
  }
  reply(res, {{"items", items}});
}

// The path carries player, item and value in that order. applyInventoryUpdate decides whether the
// change is allowed, and its refusal goes out as a 403 with its own message.
void update(Context& ctx, const http::Request& req, http::Response& res, Connection& db) {
  auto caller = authenticateAgreed(ctx, db, req);
  requireSelf(caller, req.matches[1].str());
  auto item = idOrThrow(req.matches[2].str());
  auto value = parseInt(req.matches[3].str());
  // Tests whether a number was read, not its size: a value of 0 goes on to applyInventoryUpdate.
  if (!value) throw ApiError(400, "bad value");
  auto result = applyInventoryUpdate(db, caller, item, *value);
  if (!result.ok) throw ApiError(403, result.message);
  // The value sent is the one applyInventoryUpdate returned, not the one asked for. Here items is
  // a single object, where the lists above send an array.
  reply(res,
        {{"items", {{"item_id", std::to_string(item)}, {"value", std::to_string(result.value)}}}});
}

void purchases(Context& ctx, const http::Request& req, http::Response& res, Connection& db) {
  auto caller = authenticatePlayer(ctx, db, req);
  requireSelf(caller, req.matches[1].str());
  auto rows =
      db.query("SELECT id, item_id, cost, created FROM purchases WHERE player_id = ?1 ORDER BY id",
               {caller});
  auto items = nlohmann::json::array();
  while (rows.step()) {
    // item_id goes out as a JSON number while the other fields are strings; a client that reads
    // the types strictly depends on the difference.
    items.push_back({{"id", std::to_string(rows.integer(0))},
                     {"player_id", std::to_string(caller)},
                     {"item_id", rows.integer(1)},
                     {"cost", std::to_string(rows.integer(2))},
                     {"created", std::to_string(rows.integer(3))}});
  }
  reply(res, {{"items", items}});
}
}  // namespace

// The handlers read their path values by position in req.matches, so the capture groups must keep
// their order. The last route holds ctx by reference, so ctx must outlive the router.
void mountShop(http::Router& server, Context& ctx) {
  const std::string& base = kApiRoot;
  server.get(base + "categories/([^/]+)", guarded(ctx, categories));
  server.get(base + "questions/([^/]+)", guarded(ctx, questions));
  server.get(base + "inventories/player/([^/]+)", guarded(ctx, inventory));
  server.post(base + "inventories/([^/]+)/([^/]+)/([^/]+)", guarded(ctx, update));
  server.get(base + "purchases/player/([^/]+)", guarded(ctx, purchases));
  // The segment here is a player's id as well, not a purchase's: the same handler checks it
  // against the caller.
  server.get(base + "purchases/([^/]+)", guarded(ctx, purchases));
  // Sent with no headers at all: it only tells the app the server is there, and so is false
  // while the server cannot play (its database is away).
  server.get(base + "checkconnection/?", [&ctx](const http::Request&, http::Response& res) {
    // Reads only the pool's availability flag and leases no connection, so a busy pool does not
    // delay the answer.
    if (ctx.db->available()) return reply(res, {});
    unavailable(res, Unavailable(Unavailable::Unreachable, ctx.db->unavailableWhy()));
  });
}

}  // namespace quillora::server
