#include "graph_store.h"

#include <cctype>
#include <chrono>

#include "portrait.h"
#include "util.h"

namespace quillora::standin {

using server::randomDigits;
using server::randomToken;
using server::sha256Hex;

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  short_name TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  first_name TEXT NOT NULL,
  email TEXT NOT NULL,
  access_token TEXT NOT NULL,
  token_hash TEXT NOT NULL UNIQUE,
  installed INTEGER NOT NULL DEFAULT 0,
  picture BLOB NOT NULL
);
CREATE TABLE IF NOT EXISTS friends (
  a TEXT NOT NULL REFERENCES users(id),
  b TEXT NOT NULL REFERENCES users(id),
  PRIMARY KEY (a, b)
);
CREATE TABLE IF NOT EXISTS feed (
  n INTEGER PRIMARY KEY AUTOINCREMENT,
  from_id TEXT NOT NULL REFERENCES users(id),
  message TEXT, link TEXT, picture TEXT, name TEXT, caption TEXT, description TEXT,
  created INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS apprequests (
  n INTEGER PRIMARY KEY AUTOINCREMENT,
  request TEXT NOT NULL,
  from_id TEXT NOT NULL REFERENCES users(id),
  to_id TEXT NOT NULL REFERENCES users(id),
  message TEXT, title TEXT, data TEXT,
  created INTEGER NOT NULL
);
)sql";

constexpr const char* kUserColumns =
    "id, short_name, name, first_name, email, access_token, installed";

GraphUser readUser(const Statement& row) {
  return {row.text(0), row.text(1), row.text(2),        row.text(3),
          row.text(4), row.text(5), row.integer(6) != 0};
}

std::vector<GraphUser> readUsers(Statement& statement) {
  std::vector<GraphUser> out;
  while (statement.step()) out.push_back(readUser(statement));
  return out;
}

std::int64_t now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string firstWord(const std::string& text) {
  return text.substr(0, text.find(' '));
}

}  // namespace

GraphStore::GraphStore(const std::filesystem::path& file) : db_(file) {
  std::lock_guard lock(db_.mutex());
  db_.exec(kSchema);
}

void GraphStore::seedIfEmpty() {
  struct Seed {
    const char *shortName, *name;
  };
  static constexpr Seed kSeeds[] = {{"alice", "Alice Archer"},
                                    {"bob", "Bob Baker"},
                                    {"carol", "Carol Carter"},
                                    {"dave", "Dave Dawson"}};
  std::lock_guard lock(db_.mutex());
  Statement count = db_.prepare("SELECT COUNT(*) FROM users");
  count.step();
  if (count.integer(0) > 0) return;

  Transaction transaction(db_);
  std::vector<std::string> ids;
  for (const Seed& seed : kSeeds) {
    ids.push_back(insertUser(seed.shortName, seed.name,
                             std::string(seed.shortName) + "@test.quillora.example", false)
                      .id);
  }
  for (const std::string& a : ids) {
    for (const std::string& b : ids) {
      if (a != b)
        db_.prepare("INSERT INTO friends (a, b) VALUES (?, ?)").bind(1, a).bind(2, b).run();
    }
  }
  transaction.commit();
}

GraphUser GraphStore::insertUser(const std::string& shortName, const std::string& fullName,
                                 const std::string& email, bool installed) {
  GraphUser user{"1000" + randomDigits(11), shortName, fullName, firstWord(fullName), email,
                 "EAA" + randomToken(96),   installed};
  db_.prepare(
         "INSERT INTO users (id, short_name, name, first_name, email, access_token, token_hash, "
         "installed, picture) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind(1, user.id)
      .bind(2, user.shortName)
      .bind(3, user.name)
      .bind(4, user.firstName)
      .bind(5, user.email)
      .bind(6, user.accessToken)
      .bind(7, sha256Hex(user.accessToken))
      .bind(8, std::int64_t{installed})
      .bindBlob(9, drawPortrait(user.shortName))
      .run();
  return user;
}

std::string GraphStore::freeShortName(const std::string& fullName) {
  std::string base;
  for (char c : firstWord(fullName)) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      base.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
  }
  if (base.empty()) base = "user";
  for (int n = 1;; ++n) {
    const std::string candidate = n == 1 ? base : base + std::to_string(n);
    Statement taken = db_.prepare("SELECT 1 FROM users WHERE short_name = ?");
    if (!taken.bind(1, candidate).step()) return candidate;
  }
}

GraphUser GraphStore::createUser(const std::string& fullName, bool installed) {
  std::lock_guard lock(db_.mutex());
  Transaction transaction(db_);
  const std::string shortName = freeShortName(fullName);
  GraphUser user = insertUser(shortName, fullName, shortName + "@test.quillora.example", installed);
  transaction.commit();
  return user;
}

std::optional<GraphUser> GraphStore::byToken(const std::string& token) {
  if (token.empty()) return std::nullopt;
  std::lock_guard lock(db_.mutex());
  Statement query =
      db_.prepare(std::string("SELECT ") + kUserColumns + " FROM users WHERE token_hash = ?");
  if (!query.bind(1, sha256Hex(token)).step()) return std::nullopt;
  return readUser(query);
}

std::optional<GraphUser> GraphStore::byId(const std::string& id) {
  std::lock_guard lock(db_.mutex());
  Statement query = db_.prepare(std::string("SELECT ") + kUserColumns + " FROM users WHERE id = ?");
  if (!query.bind(1, id).step()) return std::nullopt;
  return readUser(query);
}

std::vector<GraphUser> GraphStore::users() {
  std::lock_guard lock(db_.mutex());
  Statement query =
      db_.prepare(std::string("SELECT ") + kUserColumns + " FROM users ORDER BY rowid");
  return readUsers(query);
}

std::vector<GraphUser> GraphStore::friendsOf(const std::string& id) {
  std::lock_guard lock(db_.mutex());
  Statement query = db_.prepare(std::string("SELECT ") + kUserColumns +
                                " FROM users WHERE id IN (SELECT b FROM friends WHERE a = ?) "
                                "ORDER BY name, id");
  query.bind(1, id);
  return readUsers(query);
}

std::optional<std::string> GraphStore::picture(const std::string& id) {
  std::lock_guard lock(db_.mutex());
  Statement query = db_.prepare("SELECT picture FROM users WHERE id = ?");
  if (!query.bind(1, id).step()) return std::nullopt;
  return query.text(0);
}

bool GraphStore::befriend(const std::string& a, const std::string& b) {
  if (a == b) return false;
  std::lock_guard lock(db_.mutex());
  Statement known = db_.prepare("SELECT COUNT(*) FROM users WHERE id IN (?, ?)");
  known.bind(1, a).bind(2, b).step();
  if (known.integer(0) != 2) return false;
  Transaction transaction(db_);
  for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
    db_.prepare("INSERT OR IGNORE INTO friends (a, b) VALUES (?, ?)").bind(1, x).bind(2, y).run();
  }
  transaction.commit();
  return true;
}

void GraphStore::markInstalled(const std::string& id) {
  std::lock_guard lock(db_.mutex());
  db_.prepare("UPDATE users SET installed = 1 WHERE id = ? AND installed = 0").bind(1, id).run();
}

std::string GraphStore::addPost(const FeedPost& post) {
  std::lock_guard lock(db_.mutex());
  db_.prepare(
         "INSERT INTO feed (from_id, message, link, picture, name, caption, description, created) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .bind(1, post.from)
      .bind(2, post.message)
      .bind(3, post.link)
      .bind(4, post.picture)
      .bind(5, post.name)
      .bind(6, post.caption)
      .bind(7, post.description)
      .bind(8, now())
      .run();
  return post.from + "_" + std::to_string(db_.lastInsertId());
}

std::vector<FeedPost> GraphStore::feedOf(const std::string& id) {
  std::lock_guard lock(db_.mutex());
  Statement query = db_.prepare(
      "SELECT n, from_id, message, link, picture, name, caption, description, created FROM feed "
      "WHERE from_id = ? ORDER BY n DESC");
  query.bind(1, id);
  std::vector<FeedPost> out;
  while (query.step()) {
    out.push_back({query.text(1) + "_" + query.text(0), query.text(1), query.text(2), query.text(3),
                   query.text(4), query.text(5), query.text(6), query.text(7), query.integer(8)});
  }
  return out;
}

std::string GraphStore::addRequest(const AppRequest& request,
                                   const std::vector<std::string>& recipients) {
  std::lock_guard lock(db_.mutex());
  Transaction transaction(db_);
  const std::string id = "2000" + randomDigits(11);
  for (const std::string& to : recipients) {
    db_.prepare(
           "INSERT INTO apprequests (request, from_id, to_id, message, title, data, created) "
           "VALUES (?, ?, ?, ?, ?, ?, ?)")
        .bind(1, id)
        .bind(2, request.from)
        .bind(3, to)
        .bind(4, request.message)
        .bind(5, request.title)
        .bind(6, request.data)
        .bind(7, now())
        .run();
  }
  transaction.commit();
  return id;
}

std::vector<AppRequest> GraphStore::requestsTo(const std::string& id) {
  std::lock_guard lock(db_.mutex());
  Statement query = db_.prepare(
      "SELECT request, from_id, to_id, message, title, data, created FROM apprequests "
      "WHERE to_id = ? ORDER BY n DESC");
  query.bind(1, id);
  std::vector<AppRequest> out;
  while (query.step()) {
    out.push_back({query.text(0), query.text(1), query.text(2), query.text(3), query.text(4),
                   query.text(5), query.integer(6)});
  }
  return out;
}

}  // namespace quillora::standin
