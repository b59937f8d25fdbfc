// The Graph stand-in's records: test users, their friendships, feed posts and app requests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db.h"

namespace quillora::standin {

struct GraphUser {
  std::string id;  // the Facebook id, digits
  std::string shortName;
  std::string name;
  std::string firstName;
  std::string email;
  std::string accessToken;
  bool installed = false;
};

struct FeedPost {
  std::string id;  // "<fbid>_<n>"
  std::string from;
  std::string message, link, picture, name, caption, description;
  std::int64_t created = 0;
};

struct AppRequest {
  std::string request;  // shared by every recipient of one dialog
  std::string from, to;
  std::string message, title, data;
  std::int64_t created = 0;
};

// In a SQLite file of its own (graph.db in the data dir), or in the game's PostgreSQL database,
// so that every instance on it signs in the same users.
class GraphStore {
 public:
  explicit GraphStore(const std::filesystem::path& file);
  explicit GraphStore(server::Database& shared);
  ~GraphStore();

  // The four players of a fresh development machine, all friends of each other.
  void seedIfEmpty();

  std::optional<GraphUser> byToken(const std::string& token);
  std::optional<GraphUser> byId(const std::string& id);
  // The test users, without the players who made accounts.
  std::vector<GraphUser> users();
  std::vector<GraphUser> friendsOf(const std::string& id);
  std::optional<std::string> picture(const std::string& id);

  GraphUser createUser(const std::string& fullName, bool installed);
  bool befriend(const std::string& a, const std::string& b);
  void markInstalled(const std::string& id);

  std::string addPost(const FeedPost& post);
  std::vector<FeedPost> feedOf(const std::string& id);
  std::string addRequest(const AppRequest& request, const std::vector<std::string>& recipients);
  std::vector<AppRequest> requestsTo(const std::string& id);

  // For the accounts and friends kept beside these records (accounts.h, friends.h).
  server::Database& database() { return db_; }

 private:
  GraphUser insertUser(server::Connection& db, const std::string& shortName,
                       const std::string& fullName, const std::string& email, bool installed);
  std::string freeShortName(server::Connection& db, const std::string& fullName);

  std::unique_ptr<server::Database> own_;
  server::Database& db_;
};

}  // namespace quillora::standin
