// What every group of game routes shares: the context, errors as values, replies, and the
// checks that prove who is asking.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "db.h"
#include "generation_cache.h"
#include "outbound.h"
#include "quillora/wire.h"
#include "settings.h"

namespace quillora::server {

// Where every game route starts: "/api/v1/".
inline const std::string kApiRoot = std::string("/") + wire::kApiPath;

// A reply of gamesessions/fetch/ or alerts/ and the player its proof headers proved.
struct SessionList {
  int64_t player;
  std::string body;
};

struct Context {
  Settings settings;
  std::filesystem::path dataDir;
  Database* db = nullptr;
  TokenChecker* tokens = nullptr;
  PushSender* push = nullptr;
  // By proof headers and kind: the app asks for these every few seconds, mostly unchanged.
  GenerationCache<SessionList> sessionLists{8192};
};

// Thrown by a handler to refuse a request; becomes {"error": true, "message": ...}.
struct ApiError : std::runtime_error {
  ApiError(int status, const std::string& message) : std::runtime_error(message), status(status) {}
  int status;
};

// Sets the JSON body; `error` is false unless the reply says otherwise.
void reply(httplib::Response& res, nlohmann::json body);

// Form fields of a urlencoded body (decoded; '+' is a space).
httplib::Params formFields(const httplib::Request& req);
std::string field(const httplib::Params& fields, const std::string& name);

int64_t idOrThrow(const std::string& text);

// Basic authorization with the API user and password of the settings.
bool basicAuthorized(const httplib::Request& req, const Settings& settings);

// The player proven by the `blobid` and `fbtoken` headers; throws 403 otherwise.
int64_t authenticatePlayer(Connection& db, const httplib::Request& req);
// Throws 403 unless the id in the path is the caller's own.
void requireSelf(int64_t caller, const std::string& pathId);

// A route: Basic checked first, errors turned into JSON replies.
using Route = std::function<void(const httplib::Request&, httplib::Response&, Connection&)>;
httplib::Server::Handler guarded(Context& ctx, Route route);

void mountPlayers(httplib::Server& server, Context& ctx);
void mountSessions(httplib::Server& server, Context& ctx);
void mountContents(httplib::Server& server, Context& ctx);
void mountShop(httplib::Server& server, Context& ctx);

}  // namespace quillora::server
