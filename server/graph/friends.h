// Friends between players of this server: a request by name that the other accepts or
// declines, or an invitation code that one shares and the other enters; and blocks, which end a
// friendship and stop every request and new game between the two. `me/friends` lists the
// friends (graph_friends, both ways).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db.h"

namespace quillora::standin {

class Friends {
 public:
  explicit Friends(server::Database& db) : db_(db) {}

  // What came of a request; `error` is "" when it went (or, the other having asked first, when
  // the two are friends now).
  struct Outcome {
    std::string error;
    std::string other;  // their id
    bool friends = false;
  };
  Outcome request(const std::string& from, const std::string& toName);
  // Ids of the players who asked `id` and have no answer yet, and whom `id` asked.
  std::vector<std::string> requestsTo(const std::string& id);
  std::vector<std::string> requestsFrom(const std::string& id);
  // False when `from` has no request open to `id`.
  bool accept(const std::string& id, const std::string& from);
  bool decline(const std::string& id, const std::string& from);

  // The player's code, made the first time it is asked for; `fresh` replaces it (the old one
  // then no longer works).
  std::string inviteCode(const std::string& id, bool fresh = false);
  // Friends at once with the code's owner.
  Outcome redeem(const std::string& id, const std::string& code);

  bool remove(const std::string& id, const std::string& other);
  bool block(const std::string& id, const std::string& other);
  bool unblock(const std::string& id, const std::string& other);
  std::vector<std::string> blockedBy(const std::string& id);
  // Whether either of the two blocked the other.
  bool blockedBetween(const std::string& a, const std::string& b);

 private:
  Outcome befriendUnlessBlocked(server::Connection& db, const std::string& id,
                                const std::string& other);
  server::Database& db_;
};

// "K7QM-3XPA": 8 of 32 symbols that cannot be misread for each other, with or without the dash,
// in any case; nothing when the text cannot be a code.
std::optional<std::string> normalCode(const std::string& text);

}  // namespace quillora::standin
