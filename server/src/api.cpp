#include "api.h"

#include "util.h"

namespace quillora::server {

void reply(httplib::Response& res, nlohmann::json body) {
  if (!body.contains("error")) body["error"] = false;
  res.set_content(body.dump(), "application/json");
}

httplib::Params formFields(const httplib::Request& req) {
  httplib::Params fields;
  httplib::detail::parse_query_text(req.body, fields);
  return fields;
}

std::string field(const httplib::Params& fields, const std::string& name) {
  auto it = fields.find(name);
  return it == fields.end() ? std::string() : it->second;
}

int64_t idOrThrow(const std::string& text) {
  auto id = parseId(text);
  if (!id) throw ApiError(400, "bad id");
  return *id;
}

bool basicAuthorized(const httplib::Request& req, const Settings& settings) {
  static const std::string kPrefix = "Basic ";
  const auto& header = req.get_header_value("Authorization");
  if (header.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  // Compare the encoded form, so nothing from outside needs decoding.
  std::string expected = base64Encode(settings.apiUser() + ":" + settings.apiPassword());
  return constantTimeEquals(header.substr(kPrefix.size()), expected);
}

int64_t authenticatePlayer(Connection& db, const httplib::Request& req) {
  const auto& blobid = req.get_header_value("blobid");
  const auto& token = req.get_header_value("fbtoken");
  if (blobid.size() != 64 || token.empty()) throw ApiError(403, "player not proven");
  auto id = db.integer(
      "SELECT p.id FROM players p JOIN player_tokens t ON t.player_id = p.id "
      "WHERE p.blobid = ?1 AND t.token_hash = ?2",
      {blobid, sha256Hex(token)});
  if (!id) throw ApiError(403, "player not proven");
  return *id;
}

void requireSelf(int64_t caller, const std::string& pathId) {
  if (idOrThrow(pathId) != caller) throw ApiError(403, "not your record");
}

httplib::Server::Handler guarded(Context& ctx, Route route) {
  return [&ctx, route = std::move(route)](const httplib::Request& req, httplib::Response& res) {
    if (!basicAuthorized(req, ctx.settings)) {
      res.status = 401;
      res.set_header("WWW-Authenticate", "Basic realm=\"quillora\"");
      reply(res, {{"error", true}, {"message", "unauthorized"}});
      return;
    }
    try {
      auto db = ctx.db->lease();
      route(req, res, *db);
    } catch (const ApiError& e) {
      res.status = e.status;
      reply(res, {{"error", true}, {"message", e.what()}});
    } catch (const std::exception& e) {
      logLine(std::string("error: ") + e.what());
      res.status = 500;
      reply(res, {{"error", true}, {"message", "server error"}});
    }
  };
}

}  // namespace quillora::server
