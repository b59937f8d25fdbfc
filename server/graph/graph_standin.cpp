#include "graph_standin.h"

#include <algorithm>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <string_view>
#include <vector>

#include "account_routes.h"
#include "accounts.h"
#include "friends.h"
#include "graph_store.h"
#include "http/router.h"
#include "sign_in_limits.h"
#include "util.h"

namespace quillora {

using nlohmann::json;
using standin::GraphUser;

namespace {

// Counted in bytes and applied to each field of a feed post or app request; a test user's name has
// its own, smaller limit.
constexpr size_t kMaxFieldLength = 10000;

// Fills in the whole reply but does not stop the handler, so callers return straight after it.
void graphError(http::Response& res, int status, const std::string& message,
                const std::string& type, int code) {
  res.status = status;
  res.setContent(json{{"error", {{"message", message}, {"type", type}, {"code", code}}}}.dump(),
                 "application/json");
}

// User tokens the store does not know and app tokens that do not match get this same answer.
void invalidToken(http::Response& res) {
  graphError(res, 400, "Invalid OAuth access token.", "OAuthException", 190);
}

// Returns void so that a handler can refuse and leave in one statement, as in return
// badParameter(...).
void badParameter(http::Response& res, const std::string& message) {
  graphError(res, 400, "(#100) " + message, "OAuthException", 100);
}

void reply(http::Response& res, const json& body) {
  res.setContent(body.dump(), "application/json");
}

// Empty pieces are dropped: "/me//friends/" split at '/' gives "me" and "friends", and an empty
// text gives an empty list. Path matching and the recipient check both rely on this.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    // Without a further separator, find gives npos, which min turns into the text's length. The
    // last piece is then taken, and start moves past the size, which ends the loop.
    const size_t end = std::min(text.find(separator, start), text.size());
    if (end > start) out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Query, form or multipart field; Graph accepts all three.
std::string field(const http::Request& req, const std::string& key) {
  return standin::graphField(req, key);
}

// An access_token field wins over the Authorization header. The scheme must match exactly, with
// its capital letter and one space; otherwise the result is empty, which callers treat as no
// token.
std::string accessToken(const http::Request& req) {
  if (std::string token = field(req, "access_token"); !token.empty()) return token;
  const std::string header = req.header("Authorization");
  for (std::string_view scheme : {"Bearer ", "OAuth "}) {
    if (header.starts_with(scheme)) return header.substr(scheme.size());
  }
  return {};
}

// The requested fields, or nothing when every field is wanted.
std::optional<std::set<std::string>> wantedFields(const http::Request& req) {
  const std::string fields = field(req, "fields");
  // An empty list means the same as none given. A list of commas only is different: it gives an
  // empty set, so just the keys a handler always keeps remain.
  if (fields.empty()) return std::nullopt;
  std::set<std::string> out;
  for (const std::string& name : split(fields, ',')) out.insert(name);
  return out;
}

// Names are compared whole, and only with the top-level keys of full. A requested name that full
// lacks is passed over without an error.
json only(json full, const std::optional<std::set<std::string>>& wanted,
          std::initializer_list<const char*> always) {
  if (!wanted) return full;
  json out = json::object();
  for (auto& item : full.items()) {
    const std::string& key = item.key();
    const bool kept = wanted->contains(key) ||
                      std::find_if(always.begin(), always.end(),
                                   [&](const char* k) { return key == k; }) != always.end();
    if (kept) out[key] = item.value();
  }
  return out;
}

// The fixed +0000 is right because gmtime_r breaks the time down in UTC. It also writes into the
// local struct, not a shared one, so requests on several threads do not disturb each other. Zero
// gives 1970-01-01T00:00:00+0000.
std::string graphTime(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S+0000", &utc);
  return text;
}

// Host header characters only, so a forged header cannot shape the links into something else.
bool plainHost(const std::string& host) {
  // Static, so the pattern is compiled once. It takes a name or IPv4 address, or an IPv6 address
  // in brackets, each with an optional port: "box:8080" and "[::1]:8080" match, "box/path" does
  // not.
  static const std::regex kHost(
      R"([A-Za-z0-9.\-]+(:[0-9]{1,5})?|\[[0-9A-Fa-f:.]+\](:[0-9]{1,5})?)");
  // The length test comes first, so a very long header never reaches the regex.
  return host.size() < 256 && std::regex_match(host, kHost);
}

}  // namespace

// One handler per method for the whole prefix: a few regexes in the server's route list, whatever
// the number of Graph paths, and the dispatch below reads like the list of paths it serves.
struct GraphStandIn::Routes {
  GraphStandIn& self;
  std::string prefix;
  std::unique_ptr<standin::AccountRoutes> accounts;

  Routes(GraphStandIn& self, std::string prefix) : self(self), prefix(std::move(prefix)) {
    accounts = std::make_unique<standin::AccountRoutes>(
        *self.store_, *self.accounts_, *self.friends_, *self.limits_, *self.hooks_,
        [this](const http::Request& req, http::Response& res) { return signedIn(req, res); },
        [this](const http::Request& req, const GraphUser& user) {
          json out = userJson(req, user);
          out.erase("email");
          return out;
        },
        [this](const http::Request& req) { return base(req); });
  }

  // The start of the links in replies. It must end in a slash, because callers append "dev/login/"
  // or a user id directly. A missing or malformed Host header falls back to the loopback address.
  std::string base(const http::Request& req) const {
    if (!self.publicBase_.empty()) return self.publicBase_;
    const std::string host = req.header("Host");
    return "https://" + (plainHost(host) ? host : std::string("127.0.0.1")) + prefix;
  }

  // Builds the full record, which callers then trim with only(). The picture link leads back to
  // the picture path served below, which needs no token when it is given an id.
  json userJson(const http::Request& req, const GraphUser& user) const {
    return {{"id", user.id},
            {"name", user.name},
            {"first_name", user.firstName},
            {"email", user.email},
            {"installed", user.installed},
            {"picture",
             {{"data",
               {{"url", base(req) + user.id + "/picture?type=large"},
                {"width", 200},
                {"height", 200},
                {"is_silhouette", false}}}}}};
  }

  std::optional<GraphUser> signedIn(const http::Request& req, http::Response& res) const {
    const std::string token = accessToken(req);
    if (token.empty()) {
      graphError(res, 400,
                 "An active access token must be used to query information about the "
                 "current user.",
                 "OAuthException", 2500);
      return std::nullopt;
    }
    auto user = self.userForToken(token);
    if (!user) invalidToken(res);
    return user;
  }

  bool appTokenGiven(const http::Request& req, http::Response& res) const {
    // This test has to come before the comparison: with no app token configured, a request without
    // a token would otherwise compare equal to the empty string.
    if (self.appToken_.empty()) {
      graphError(res, 400, "This server has no app secret configured.", "OAuthException", 190);
      return false;
    }
    if (!server::constantTimeEquals(accessToken(req), self.appToken_)) {
      invalidToken(res);
      return false;
    }
    return true;
  }

  void get(const std::vector<std::string>& path, const http::Request& req,
           http::Response& res) const {
    if (accounts->get(path, req, res)) return;
    const size_t n = path.size();
    if (n == 3 && path[0] == self.appId_ && path[1] == "accounts" && path[2] == "test-users") {
      return listTestUsers(req, res);
    }
    if (n == 2 && path[0] == "dev" && path[1] == "test-users") return devTestUsers(req, res);
    if (n == 3 && path[0] == "dev" && path[1] == "login") return loginPage(path[2], res);
    if (n == 1 && path[0] == "me") return me(req, res);
    if (n == 2 && path[0] == "me" && path[1] == "friends") return friends(req, res);
    if (n == 2 && path[0] == "me" && path[1] == "feed") return feed(req, res);
    if (n == 2 && path[0] == "me" && path[1] == "apprequests") return appRequests(req, res);
    if (n == 2 && path[1] == "picture") return picture(path[0], req, res);
    unknownPath(res);
  }

  void post(const std::vector<std::string>& path, const http::Request& req,
            http::Response& res) const {
    if (accounts->post(path, req, res)) return;
    const size_t n = path.size();
    if (n == 3 && path[0] == self.appId_ && path[1] == "accounts" && path[2] == "test-users") {
      return createTestUser(req, res);
    }
    if (n == 3 && path[1] == "friends") return befriend(path[0], path[2], req, res);
    if (n == 2 && path[0] == "me" && path[1] == "feed") return postFeed(req, res);
    if (n == 2 && path[0] == "me" && path[1] == "apprequests") return postAppRequest(req, res);
    unknownPath(res);
  }

  // Also the answer for a user id that the login page or the picture path cannot find.
  static void unknownPath(http::Response& res) {
    graphError(res, 404,
               "Unsupported request: the object does not exist or the operation is not "
               "supported.",
               "GraphMethodException", 100);
  }

  void listTestUsers(const http::Request& req, http::Response& res) const {
    if (!appTokenGiven(req, res)) return;
    json data = json::array();
    for (const GraphUser& user : self.store_->users()) {
      data.push_back({{"id", user.id},
                      {"access_token", user.accessToken},
                      {"login_url", base(req) + "dev/login/" + user.id}});
    }
    reply(res, {{"data", data}, {"paging", json::object()}});
  }

  // The name may have up to 100 bytes, and an empty one becomes "Test User". The user counts as
  // installed unless the field says exactly "false", so leaving it out means installed.
  void createTestUser(const http::Request& req, http::Response& res) const {
    if (!appTokenGiven(req, res)) return;
    std::string name = field(req, "name");
    if (name.size() > 100) return badParameter(res, "Param name is too long");
    if (name.empty()) name = "Test User";
    const GraphUser user = self.store_->createUser(name, field(req, "installed") != "false");
    reply(res, {{"id", user.id},
                {"access_token", user.accessToken},
                {"login_url", base(req) + "dev/login/" + user.id},
                {"email", user.email}});
  }

  // For the desktop sign-in sheet, which picks a test user by name.
  void devTestUsers(const http::Request& req, http::Response& res) const {
    // The reply holds the access token of every test user, hence the app token check before
    // anything is read.
    if (!appTokenGiven(req, res)) return;
    json data = json::array();
    for (const GraphUser& user : self.store_->users()) {
      data.push_back({{"short_name", user.shortName},
                      {"id", user.id},
                      {"name", user.name},
                      {"first_name", user.firstName},
                      {"email", user.email},
                      {"access_token", user.accessToken},
                      {"installed", user.installed}});
    }
    reply(res, {{"data", data}});
  }

  // Only shows a note and signs nobody in. It is sent as plain text, so markup in a user's name is
  // displayed, not interpreted.
  void loginPage(const std::string& id, http::Response& res) const {
    const auto user = self.store_->byId(id);
    if (!user) return unknownPath(res);
    res.setContent("Test user " + user->name + ": sign in from the game's sign-in sheet.\n",
                   "text/plain; charset=utf-8");
  }

  // The store refuses an unknown id and a user paired with themselves. Two users who are friends
  // already still get success.
  void befriend(const std::string& a, const std::string& b, const http::Request& req,
                http::Response& res) const {
    if (!appTokenGiven(req, res)) return;
    if (!self.store_->befriend(a, b)) return badParameter(res, "Both users must be test users");
    reply(res, {{"success", true}});
  }

  void me(const http::Request& req, http::Response& res) const {
    const auto user = signedIn(req, res);
    if (!user) return;
    // The game server checks a player's token here, which is when they start using the game.
    self.store_->markInstalled(user->id);
    // The installed flag is removed even when the fields ask for it. The picture is removed only
    // when no fields are given: "fields=name,picture" returns id, name and picture, while no list
    // returns id, name, first_name and email.
    json full = userJson(req, *user);
    full.erase("installed");
    const auto wanted = wantedFields(req);
    if (!wanted) full.erase("picture");
    reply(res, only(full, wanted, {"id"}));
  }

  // Lists friends whether or not they have the game. The installed flag is kept whatever fields
  // are asked for, so the client can tell them apart.
  void friends(const http::Request& req, http::Response& res) const {
    const auto user = signedIn(req, res);
    if (!user) return;
    const auto wanted = wantedFields(req);
    json data = json::array();
    for (const GraphUser& other : self.store_->friendsOf(user->id)) {
      data.push_back(only(userJson(req, other), wanted, {"id", "installed"}));
    }
    const auto count = data.size();
    reply(res, {{"data", data}, {"paging", json::object()}, {"summary", {{"total_count", count}}}});
  }

  // Only "me" needs a token. An id is looked up directly, so a picture link works without one.
  void picture(const std::string& id, const http::Request& req, http::Response& res) const {
    std::optional<std::string> jpeg;
    if (id == "me") {
      const auto user = signedIn(req, res);
      if (!user) return;
      jpeg = self.store_->picture(user->id);
    } else {
      jpeg = self.store_->picture(id);
    }
    if (!jpeg) return unknownPath(res);
    res.setHeader("Cache-Control", "max-age=3600");
    res.setContent(*jpeg, "image/jpeg");
  }

  void postFeed(const http::Request& req, http::Response& res) const {
    const auto user = signedIn(req, res);
    if (!user) return;
    standin::FeedPost post;
    post.from = user->id;
    // Pairs each parameter name with the member it fills. Spelling out std::pair in the first
    // entry gives the list its type; the other entries convert to it.
    for (auto [key, target] : {std::pair{"message", &post.message},
                               {"link", &post.link},
                               {"picture", &post.picture},
                               {"name", &post.name},
                               {"caption", &post.caption},
                               {"description", &post.description}}) {
      *target = field(req, key);
      // Leaving from inside the loop is harmless, as the post is not stored until every field has
      // passed.
      if (target->size() > kMaxFieldLength)
        return badParameter(res, std::string(key) + " is too long");
    }
    // A name, caption or description alone is not enough, as these only accompany a message, link
    // or picture.
    if (post.message.empty() && post.link.empty() && post.picture.empty()) {
      return badParameter(res, "Param message or link is required");
    }
    reply(res, {{"id", self.store_->addPost(post)}});
  }

  // Returns the signed-in user's own posts, so the author of every entry is that user and needs no
  // lookup.
  void feed(const http::Request& req, http::Response& res) const {
    const auto user = signedIn(req, res);
    if (!user) return;
    json data = json::array();
    for (const standin::FeedPost& post : self.store_->feedOf(user->id)) {
      json entry = {{"id", post.id},
                    {"from", {{"id", user->id}, {"name", user->name}}},
                    {"created_time", graphTime(post.created)}};
      for (auto [key, value] : {std::pair{"message", &post.message},
                                {"link", &post.link},
                                {"picture", &post.picture},
                                {"name", &post.name},
                                {"caption", &post.caption},
                                {"description", &post.description}}) {
        // The store keeps fields that were not sent as empty text; they are left out here instead
        // of being returned as "".
        if (!value->empty()) entry[key] = *value;
      }
      data.push_back(entry);
    }
    reply(res, {{"data", data}, {"paging", json::object()}});
  }

  void postAppRequest(const http::Request& req, http::Response& res) const {
    const auto user = signedIn(req, res);
    if (!user) return;
    standin::AppRequest request;
    request.from = user->id;
    request.message = field(req, "message");
    request.title = field(req, "title");
    request.data = field(req, "data");
    if (request.message.empty()) return badParameter(res, "Param message must be non-empty");
    if (request.message.size() > kMaxFieldLength || request.title.size() > kMaxFieldLength ||
        request.data.size() > kMaxFieldLength) {
      return badParameter(res, "A parameter is too long");
    }
    // A value such as "," yields no ids and is refused like an empty one.
    const std::vector<std::string> to = split(field(req, "to"), ',');
    if (to.empty()) return badParameter(res, "Param to must be non-empty");
    // All recipients are checked before anything is stored, so one unknown id, or the sender's
    // own, refuses the whole request.
    for (const std::string& id : to) {
      if (id == user->id || !self.store_->byId(id)) {
        return badParameter(res, "Param to must name other users");
      }
    }
    reply(res, {{"request", self.store_->addRequest(request, to)}, {"to", to}});
  }

  void appRequests(const http::Request& req, http::Response& res) const {
    const auto user = signedIn(req, res);
    if (!user) return;
    json data = json::array();
    for (const standin::AppRequest& request : self.store_->requestsTo(user->id)) {
      // The stored request holds only the sender's id, so the name is looked up now and left empty
      // if no such user is found.
      const auto from = self.store_->byId(request.from);
      // One request to several users shares its request id, so the recipient's id is added to tell
      // the copies apart.
      json entry = {{"id", request.request + "_" + request.to},
                    {"application", {{"id", self.appId_}, {"name", "Quillora"}}},
                    {"from", {{"id", request.from}, {"name", from ? from->name : ""}}},
                    {"to", {{"id", user->id}, {"name", user->name}}},
                    {"message", request.message},
                    {"created_time", graphTime(request.created)}};
      if (!request.title.empty()) entry["title"] = request.title;
      if (!request.data.empty()) entry["data"] = request.data;
      data.push_back(entry);
    }
    reply(res, {{"data", data}, {"paging", json::object()}});
  }
};

GraphStandIn::GraphStandIn(std::filesystem::path dataDir, const nlohmann::json& settings,
                           server::Database* shared)
    : store_(shared ? std::make_unique<standin::GraphStore>(*shared)
                    : std::make_unique<standin::GraphStore>(dataDir / "graph.db")),
      accounts_(std::make_unique<standin::Accounts>(store_->database())),
      friends_(std::make_unique<standin::Friends>(store_->database())),
      limits_(std::make_unique<standin::SignInLimits>(store_->database())),
      hooks_(std::make_unique<standin::AccountHooks>()),
      appId_(settings.value("fbAppId", "")) {
  const std::string secret = settings.value("fbAppSecret", "");
  if (!appId_.empty() && !secret.empty()) appToken_ = appId_ + "|" + secret;
  store_->seedIfEmpty();
}

// Defined here because the header only declares GraphStore, and unique_ptr needs the complete type
// to delete it.
GraphStandIn::~GraphStandIn() = default;

// Requests read this value without a lock, so set it before the server starts answering.
void GraphStandIn::setPublicBase(std::string base) {
  publicBase_ = std::move(base);
}

void GraphStandIn::markInstalled(const std::string& fbid) {
  store_->markInstalled(fbid);
}

std::optional<standin::GraphUser> GraphStandIn::userForToken(const std::string& token) {
  if (auto user = store_->byToken(token)) return user;
  if (auto id = accounts_->userForToken(token)) return store_->byId(*id);
  return std::nullopt;
}

std::optional<std::string> GraphStandIn::userIdForToken(const std::string& token) {
  auto user = userForToken(token);
  if (!user) return std::nullopt;
  store_->markInstalled(user->id);
  return user->id;
}

void GraphStandIn::setAccountHooks(const standin::AccountHooks& hooks) {
  *hooks_ = hooks;
}

bool GraphStandIn::blockedBetween(const std::string& a, const std::string& b) {
  return friends_->blockedBetween(a, b);
}

void GraphStandIn::mount(http::Router& server, const std::string& prefix) {
  auto routes = std::make_shared<Routes>(*this, prefix);
  const auto handler = [routes](bool isPost) {
    return [routes, isPost](const http::Request& req, http::Response& res) {
      std::vector<std::string> path = split(req.matches[1].str(), '/');
      // Versioned addresses ("v2.8/me") mean the same as unversioned ones.
      static const std::regex kVersion(R"(v[0-9]+\.[0-9]+)");
      if (!path.empty() && std::regex_match(path[0], kVersion)) path.erase(path.begin());
      try {
        isPost ? routes->post(path, req, res) : routes->get(path, req, res);
      } catch (const server::Unavailable&) {
        // Its records are in a database that is away for a moment.
        res = {};
        res.setHeader("Retry-After", "5");
        graphError(res, 503, "Service temporarily unavailable.", "OAuthException", 2);
      } catch (const std::exception&) {
        graphError(res, 500, "An unexpected error has occurred.", "OAuthException", 2);
      }
    };
  };
  const std::string pattern = server::regexEscape(prefix) + "(.*)";
  server.get(pattern, handler(false));
  server.post(pattern, handler(true));
}

}  // namespace quillora
