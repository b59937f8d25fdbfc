// A local stand-in for the Facebook Graph API: test users, sign-in tokens, me, friends,
// profile pictures, feed posts and app requests, in the real Graph's reply shapes; and the
// sign-in service of a self-hosted server, whose players make accounts and friends here
// (account_routes.h).
#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace quillora {

namespace http {
class Router;
}

namespace server {
class Database;
}

namespace standin {
struct GraphUser;
class GraphStore;
class Accounts;
class Friends;
class SignInLimits;
struct AccountHooks;
}  // namespace standin

class GraphStandIn {
 public:
  // Keeps its records in dataDir/graph.db and seeds the test users on first start.
  // Settings read: "fbAppId" and "fbAppSecret" (without a secret, app-token requests are refused).
  // With `shared` (the game's PostgreSQL), the records are kept there instead, so that every
  // instance on it signs in the same users.
  GraphStandIn(std::filesystem::path dataDir, const nlohmann::json& settings,
               server::Database* shared = nullptr);
  ~GraphStandIn();
  GraphStandIn(const GraphStandIn&) = delete;
  GraphStandIn& operator=(const GraphStandIn&) = delete;

  // Serves every Graph path under prefix, e.g. "/graph/". The stand-in must outlive the server.
  void mount(http::Router& server, const std::string& prefix);

  // Whose token this is, as `me` would answer (which also marks the user as having the game);
  // for the game server's sign-in check in the same process.
  std::optional<std::string> userIdForToken(const std::string& token);

  // Absolute address that picture links start with, ending in the prefix. Without it the links
  // are made from the request's Host header, so a client on another machine gets usable links.
  void setPublicBase(std::string base);

  // A test user counts as having the game once they used it; a `me` request also marks this.
  void markInstalled(const std::string& fbid);

  // What the game server does when a player's tokens go or the player leaves; set before the
  // server serves.
  void setAccountHooks(const standin::AccountHooks& hooks);
  // Whether either player blocked the other: they play no new games together.
  bool blockedBetween(const std::string& a, const std::string& b);

 private:
  struct Routes;
  // A test user's token or an account's.
  std::optional<standin::GraphUser> userForToken(const std::string& token);

  std::unique_ptr<standin::GraphStore> store_;
  std::unique_ptr<standin::Accounts> accounts_;
  std::unique_ptr<standin::Friends> friends_;
  std::unique_ptr<standin::SignInLimits> limits_;
  std::unique_ptr<standin::AccountHooks> hooks_;
  std::string appId_;
  std::string appToken_;  // "{app-id}|{app-secret}", empty when no secret is set
  std::string publicBase_;
};

}  // namespace quillora
