/*
 * Wraps game routes in a common frame and gives their handlers shared helpers. A guarded request
 * passes Basic authorization, then leases a database connection, then runs its route, which
 * usually calls provePlayer first to learn who is asking. Helpers refuse by throwing ApiError, and
 * guarded turns that into a JSON reply, so they belong inside a guarded route or another try
 * block.
 */
#include "api.h"

#include "util.h"

namespace quillora::server {

void reply(http::Response& res, nlohmann::json body) {
  // A null body, as in reply(res, {}), becomes an object here and is sent as {"error": false}.
  if (!body.contains("error")) body["error"] = false;
  res.setContent(body.dump(), "application/json");
}

http::Params formFields(const http::Request& req) {
  return http::parseQuery(req.body);
}

std::string field(const http::Params& fields, const std::string& name) {
  auto it = fields.find(name);
  return it == fields.end() ? std::string() : it->second;
}

std::string partText(const http::Request& req, const std::string& name) {
  const auto* part = req.part(name);
  return part ? part->content : std::string();
}

int64_t idOrThrow(const std::string& text) {
  auto id = parseId(text);
  if (!id) throw ApiError(400, "bad id");
  return *id;
}

bool basicAuthorized(const http::Request& req, const Settings& settings) {
  static const std::string kPrefix = "Basic ";
  const auto header = req.header("Authorization");
  // A header shorter than the prefix fails this comparison too, so the substr below stays in
  // range.
  if (header.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  // Compare the encoded form, so nothing from outside needs decoding.
  std::string expected = base64Encode(settings.apiUser() + ":" + settings.apiPassword());
  return constantTimeEquals(header.substr(kPrefix.size()), expected);
}

Proof provePlayer(Context& ctx, Connection& db, const http::Request& req) {
  const auto blobid = req.header("blobid");
  const auto token = req.header("fbtoken");
  if (blobid.size() != 64 || token.empty() || token.size() > 4096) {
    throw ApiError(403, "player not proven");
  }
  const auto tokenHash = sha256Hex(token);
  Proof proof;
  int64_t checked = 0;
  std::string fbid;
  {
    // The row's block ends the read before the Graph is asked and before player_tokens is changed.
    auto row = db.query(
        "SELECT p.id, t.checked, p.fbid, p.listgen, p.name, p.image, p.termsagreed FROM players p "
        "JOIN player_tokens t ON t.player_id = p.id WHERE p.blobid = ?1 AND t.token_hash = ?2",
        {sha256Hex(blobid), tokenHash});
    if (!row.step()) throw ApiError(403, "player not proven");
    proof.player = row.integer(0);
    checked = row.integer(1);
    fbid = row.text(2);
    proof.listgen = row.integer(3);
    proof.name = row.text(4);
    proof.image = row.text(5);
    proof.termsAgreed = row.integer(6) == 1;
  }
  const int64_t player = proof.player;
  const int64_t lifetime = ctx.tokens->cacheSeconds();
  proof.expires = checked + lifetime;
  // With checked = 1000 and a lifetime of 600, the row is enough up to second 1599; from 1600 the
  // Graph is asked.
  if (nowSeconds() < proof.expires) return proof;
  // The Graph may have revoked the token since it last vouched for it.
  const auto answer = ctx.tokens->check(token);
  // The remembered row stays, so the same token can still succeed once the Graph answers again.
  if (answer.state == TokenAnswer::Unreachable) {
    throw ApiError(503, "sign-in cannot be checked now", 30);
  }
  // Deleting the row makes later requests with this token fail at the SELECT above, until a new
  // sign-in stores it again.
  if (answer.state == TokenAnswer::Refused || answer.fbid != fbid) {
    db.exec("DELETE FROM player_tokens WHERE player_id = ?1 AND token_hash = ?2",
            {player, tokenHash});
    throw ApiError(403, "player not proven");
  }
  // Stores when the Graph was asked, not the current time: an answer already 100 seconds old
  // leaves the proof 100 seconds less.
  db.exec("UPDATE player_tokens SET checked = ?3 WHERE player_id = ?1 AND token_hash = ?2",
          {player, tokenHash, answer.askedAt});
  proof.expires = answer.askedAt + lifetime;
  return proof;
}

bool blockedBetween(Context& ctx, Connection& db, int64_t a, int64_t b) {
  if (!ctx.blocked) return false;
  auto rows = db.query("SELECT id, fbid FROM players WHERE id IN (?1, ?2)", {a, b});
  std::string fbidA, fbidB;
  while (rows.step()) (rows.integer(0) == a ? fbidA : fbidB) = rows.text(1);
  // Rows may come in either order, hence the match by id above. A player not found leaves an empty
  // id, which counts as not blocked.
  return !fbidA.empty() && !fbidB.empty() && ctx.blocked(fbidA, fbidB);
}

void requireTerms(const Proof& proof) {
  if (!proof.termsAgreed) {
    throw ApiError(403, "the terms and conditions have not been agreed to: agree to them first");
  }
}

void requireSelf(int64_t caller, const std::string& pathId) {
  if (idOrThrow(pathId) != caller) throw ApiError(403, "not your record");
}

http::Handler guarded(Context& ctx, Route route) {
  // Holds ctx by reference, so the context must outlive the router's handlers.
  return [&ctx, route = std::move(route)](const http::Request& req, http::Response& res) {
    if (!basicAuthorized(req, ctx.settings)) {
      res.status = 401;
      res.setHeader("WWW-Authenticate", "Basic realm=\"quillora\"");
      reply(res, {{"error", true}, {"message", "unauthorized"}});
      return;
    }
    try {
      // Leased inside the try, so an Unavailable thrown here is answered with 503 as well.
      auto db = ctx.db->lease();
      route(ctx, req, res, *db);
    } catch (const ApiError& e) {
      // Drops any headers or body the route had set before it threw.
      res = {};
      res.status = e.status;
      if (e.retryAfter > 0) res.setHeader("Retry-After", std::to_string(e.retryAfter));
      reply(res, {{"error", true}, {"message", e.what()}});
    } catch (const Unavailable& e) {
      unavailable(res, e);
    } catch (const std::exception& e) {
      // The detail goes to the log only; the client gets a fixed message.
      logFailure("server-error", e.what());
      res = {};
      res.status = 500;
      reply(res, {{"error", true}, {"message", "server error"}});
    }
  };
}

void unavailable(http::Response& res, const Unavailable& e) {
  logFailure(e.kindName(), e.what());
  res = {};
  res.status = 503;
  res.setHeader("Retry-After", e.kind == Unavailable::Busy ? "1" : "5");
  reply(res, {{"error", true}, {"message", "the server is busy: try again in a moment"}});
}

}  // namespace quillora::server
