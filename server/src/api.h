// What every group of game routes shares: the context, errors as values, replies, and the
// checks that prove who is asking.
#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "db.h"
#include "http/router.h"
#include "outbound.h"
#include "picture_store.h"
#include "quillora/wire.h"
#include "session_lists.h"
#include "settings.h"

namespace quillora::server {

// Where every game route starts: "/api/v1/".
inline const std::string kApiRoot = std::string("/") + wire::kApiPath;

struct Context {
  Settings settings;
  std::filesystem::path dataDir;
  std::string blobKey;  // what blobids are made with (blobidFor)
  Database* db = nullptr;
  PictureStore* pictures = nullptr;
  TokenChecker* tokens = nullptr;
  FriendsLookup friendsOf;  // whose challenges are a friend's (no daily bound)
  PushSender* push = nullptr;
  // By proof headers and kind: the app asks for these every few seconds, mostly unchanged.
  SessionLists sessionLists;
  // Whether either of two players (by Facebook id) blocked the other on the sign-in service:
  // they start no new games together. Unset: nobody is blocked.
  std::function<bool(const std::string&, const std::string&)> blocked;
};

// Whether the players (by id) blocked each other, as ctx.blocked says.
bool blockedBetween(Context& ctx, Connection& db, int64_t a, int64_t b);

// Thrown by a handler to refuse a request; becomes {"error": true, "message": ...}, with a
// Retry-After header when `retryAfter` is set.
struct ApiError : std::runtime_error {
  ApiError(int status, const std::string& message, int64_t retryAfter = 0)
      : std::runtime_error(message), status(status), retryAfter(retryAfter) {}
  int status;
  int64_t retryAfter;
};

// Sets the JSON body; `error` is false unless the reply says otherwise.
void reply(http::Response& res, nlohmann::json body);

// Form fields of a urlencoded body (decoded; '+' is a space).
http::Params formFields(const http::Request& req);
// A field of a multipart body, "" when absent.
std::string partText(const http::Request& req, const std::string& name);
std::string field(const http::Params& fields, const std::string& name);

int64_t idOrThrow(const std::string& text);

// Basic authorization with the API user and password of the settings.
bool basicAuthorized(const http::Request& req, const Settings& settings);

// The player proven by the `blobid` and `fbtoken` headers; throws 403 otherwise. A remembered
// proof older than the Graph's answer may be is checked with the Graph again first.
struct Proof {
  int64_t player = 0;
  int64_t expires = 0;  // seconds since 1970: when the proof must be checked again
  // Read with the proof, for the lists: the player's listgen, name and picture.
  int64_t listgen = 0;
  std::string name, image;
  bool termsAgreed = false;
};
Proof provePlayer(Context& ctx, Connection& db, const http::Request& req);
inline int64_t authenticatePlayer(Context& ctx, Connection& db, const http::Request& req) {
  return provePlayer(ctx, db, req).player;
}
// Throws 403 unless the player has agreed to the terms: new games, drawings and camera pictures,
// purchases and bombs wait for that. Signing in comes first, with the social network's profile
// picture that it uploads and sets.
void requireTerms(const Proof& proof);
inline int64_t authenticateAgreed(Context& ctx, Connection& db, const http::Request& req) {
  const auto proof = provePlayer(ctx, db, req);
  requireTerms(proof);
  return proof.player;
}
// Throws 403 unless the id in the path is the caller's own.
void requireSelf(int64_t caller, const std::string& pathId);

// The answer while the database cannot serve (see Unavailable): 503 with Retry-After, the
// failure counted and logged.
void unavailable(http::Response& res, const Unavailable& e);

// A route: Basic checked first, errors turned into JSON replies.
using Route = std::function<void(Context&, const http::Request&, http::Response&, Connection&)>;
http::Handler guarded(Context& ctx, Route route);

void mountPlayers(http::Router& server, Context& ctx);
void mountSessions(http::Router& server, Context& ctx);
void mountContents(http::Router& server, Context& ctx);
void mountShop(http::Router& server, Context& ctx);

}  // namespace quillora::server
