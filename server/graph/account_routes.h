// The Graph stand-in's paths for players with accounts on this server: making one, signing in,
// the password, signing out everywhere, leaving; and friends (requests, invitation codes,
// removal, blocks). The replies are in the Graph's shapes, errors as {"error": {"message"}} with
// a message the sign-in sheet shows as it is.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "accounts.h"
#include "friends.h"
#include "graph_store.h"
#include "http/message.h"
#include "sign_in_limits.h"

namespace quillora::standin {

// What the game server does when a player's tokens go or the player leaves: its own proofs of
// them go too, and with leaving, their games and pictures. A leaving that throws is not done.
struct AccountHooks {
  std::function<void(const std::string& id)> signedOut;
  std::function<void(const std::string& id)> removed;
};

class AccountRoutes {
 public:
  // The signed-in user of a request (or nothing, the error already in the reply), and a user
  // as the Graph shows one.
  using SignedInUser =
      std::function<std::optional<GraphUser>(const http::Request&, http::Response&)>;
  using Describe = std::function<nlohmann::json(const http::Request&, const GraphUser&)>;
  // The stand-in's address as the request reached it, ending in its prefix.
  using Base = std::function<std::string(const http::Request&)>;

  AccountRoutes(GraphStore& store, Accounts& accounts, Friends& friends, SignInLimits& limits,
                const AccountHooks& hooks, SignedInUser signedIn, Describe describe, Base base)
      : store_(store),
        accounts_(accounts),
        friends_(friends),
        limits_(limits),
        hooks_(hooks),
        signedIn_(std::move(signedIn)),
        describe_(std::move(describe)),
        base_(std::move(base)) {}

  // False when the path is not one of these.
  bool get(const std::vector<std::string>& path, const http::Request& req, http::Response& res);
  bool post(const std::vector<std::string>& path, const http::Request& req, http::Response& res);

 private:
  void create(const http::Request& req, http::Response& res);
  void signIn(const http::Request& req, http::Response& res);
  void changePassword(const GraphUser& user, const http::Request& req, http::Response& res);
  void signOut(const GraphUser& user, http::Response& res);
  void leave(const GraphUser& user, const http::Request& req, http::Response& res);
  void askFriend(const GraphUser& user, const http::Request& req, http::Response& res);
  void redeemCode(const GraphUser& user, const http::Request& req, http::Response& res);
  nlohmann::json users(const http::Request& req, const std::vector<std::string>& ids);

  GraphStore& store_;
  Accounts& accounts_;
  Friends& friends_;
  SignInLimits& limits_;
  const AccountHooks& hooks_;
  SignedInUser signedIn_;
  Describe describe_;
  Base base_;
};

// A request's field from its query, form or multipart body, as the Graph takes them.
std::string graphField(const http::Request& req, const std::string& key);

}  // namespace quillora::standin
