// Players who make an account on this server with a name and a password, beside the test
// users: they sign in for a token that the game then uses as it uses any sign-in token.
//
// Tokens are 256 random bits, kept only as their SHA-256; one lapses after 30 days without use,
// and every one of a player's goes when they sign out everywhere, change their password, are
// banned or leave.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db.h"

namespace quillora::standin {

// What the sign-in sheet shows when the name or the password is wrong, whichever it was.
inline constexpr const char* kWrongNameOrPassword = "Wrong name or password";

struct Account {
  std::string id;  // the id the game knows the player by, like a test user's
  std::string name;
  int64_t created = 0;
  int64_t lastSeen = 0;  // the latest use of any of their tokens, or their making
  bool banned = false;
  int tokens = 0;  // signed in on this many devices
};

// A sign-in: the player and their new token, or what went wrong.
struct SignedIn {
  std::string id, name, token;
  std::string error;  // "" on success
};

class Accounts {
 public:
  static constexpr int64_t kTokenIdleSeconds = 30 * 24 * 3600;

  explicit Accounts(server::Database& db);

  // A new player, signed in; the name and password are checked first.
  SignedIn create(const std::string& name, const std::string& password);
  SignedIn signIn(const std::string& name, const std::string& password);

  // Whose token this is, while it has been used in the last 30 days and is not revoked.
  std::optional<std::string> userForToken(const std::string& token);

  // The error, or "" when done. A new password signs the player out everywhere else: the
  // token given back is the one device that stays signed in.
  std::string changePassword(const std::string& id, const std::string& password,
                             const std::string& newPassword, std::string& newToken);
  void signOutEverywhere(const std::string& id);
  bool passwordRight(const std::string& id, const std::string& password);
  // Every record of the account (its friends, requests, posts, tokens): nothing is left.
  void remove(const std::string& id);

  // For the operator's commands.
  std::vector<Account> list();
  std::optional<Account> byName(const std::string& name);
  // A new random password, which the operator passes on; every token goes.
  std::string resetPassword(const std::string& id);
  void setBanned(const std::string& id, bool banned);

 private:
  std::string newToken(server::Connection& db, const std::string& id);
  server::Database& db_;
};

// The id of the account or test user of that name (by nameKey), if any.
std::optional<std::string> idByName(server::Connection& db, const std::string& name);

}  // namespace quillora::standin
