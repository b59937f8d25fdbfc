// A local stand-in for the Facebook Graph API: test users, sign-in tokens, me, friends,
// profile pictures, feed posts and app requests, in the real Graph's reply shapes.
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
class GraphStore;
}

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

 private:
  struct Routes;

  std::unique_ptr<standin::GraphStore> store_;
  std::string appId_;
  std::string appToken_;  // "{app-id}|{app-secret}", empty when no secret is set
  std::string publicBase_;
};

}  // namespace quillora
