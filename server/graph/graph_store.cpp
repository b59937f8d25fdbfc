/*
 * Keeps the test users, their friendships, feed posts and app requests in an SQLite database. Each
 * public method leases a connection for its own duration and returns plain copies, so no result
 * depends on the database afterwards. Changes that take several statements run in a Transaction
 * that is committed as the last step; a method that gives up returns before the commit. Private
 * helpers take the caller's connection so that their work belongs to the same transaction.
 */
#include "graph_store.h"

#include <cctype>

#include "portrait.h"
#include "util.h"

namespace quillora::standin {

using server::Blob;
using server::Connection;
using server::nowSeconds;
using server::randomDigits;
using server::randomToken;
using server::sha256Hex;
using server::Statement;
using server::Transaction;

namespace {

// Runs at every start, hence IF NOT EXISTS. A friendship is two rows, one in each direction, and a
// request has one row per recipient with a common request value. The n columns number the rows in
// the order they were added, which the lists sort by.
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

// A macro, so that the compiler can join it to the literal that follows; the space at the end
// keeps the two apart. The column order must agree with readUser.
#define QUILLORA_GRAPH_USER_COLUMNS \
  "SELECT id, short_name, name, first_name, email, access_token, installed FROM users "

// Reads by position: columns 0 to 6 of the shared SELECT, in the order of GraphUser's members.
// Change the two together.
GraphUser readUser(const Statement& row) {
  return {row.text(0), row.text(1), row.text(2),        row.text(3),
          row.text(4), row.text(5), row.integer(6) != 0};
}

// Takes over the statement and reads it to the end while the caller still holds the lease.
std::vector<GraphUser> readUsers(Statement statement) {
  std::vector<GraphUser> out;
  while (statement.step()) out.push_back(readUser(statement));
  return out;
}

// Without a space, find gives npos and the whole text is returned.
std::string firstWord(const std::string& text) {
  return text.substr(0, text.find(' '));
}

}  // namespace

GraphStore::GraphStore(const std::filesystem::path& file) : db_(file) {
  db_.lease()->script(kSchema);
}

// Counting and inserting share one transaction, so a start that breaks off halfway does not leave
// a partial set that later counts as seeded.
void GraphStore::seedIfEmpty() {
  struct Seed {
    const char *shortName, *name;
  };
  static constexpr Seed kSeeds[] = {{"alice", "Alice Archer"},
                                    {"bob", "Bob Baker"},
                                    {"carol", "Carol Carter"},
                                    {"dave", "Dave Dawson"}};
  auto db = db_.lease();
  Transaction transaction(*db);
  if (db->integer("SELECT COUNT(*) FROM users") > 0) return;
  std::vector<std::string> ids;
  for (const Seed& seed : kSeeds) {
    ids.push_back(insertUser(*db, seed.shortName, seed.name,
                             std::string(seed.shortName) + "@test.quillora.example", false)
                      .id);
  }
  // Everyone becomes a friend of everyone else, in both directions: four users give 12 rows.
  for (const std::string& a : ids) {
    for (const std::string& b : ids) {
      if (a != b) db->exec("INSERT INTO friends (a, b) VALUES (?, ?)", {a, b});
    }
  }
  transaction.commit();
}

// The caller must hold a transaction and pass a free short name. The token is stored twice: as it
// is, so that it can be listed, and as a hash, by which byToken finds it. The UNIQUE columns
// reject a second user with the same short name or token.
GraphUser GraphStore::insertUser(Connection& db, const std::string& shortName,
                                 const std::string& fullName, const std::string& email,
                                 bool installed) {
  GraphUser user{"1000" + randomDigits(11), shortName, fullName, firstWord(fullName), email,
                 "EAA" + randomToken(96),   installed};
  db.exec(
      "INSERT INTO users (id, short_name, name, first_name, email, access_token, token_hash, "
      "installed, picture) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {user.id, user.shortName, user.name, user.firstName, user.email, user.accessToken,
       sha256Hex(user.accessToken), std::int64_t{installed}, Blob{drawPortrait(user.shortName)}});
  return user;
}

// Keeps the letters and digits of the first word in lower case and adds a number from 2 upwards if
// that is taken: "Mary-Ann Lee" becomes "maryann", the next one "maryann2". If nothing is left, it
// starts from "user".
std::string GraphStore::freeShortName(Connection& db, const std::string& fullName) {
  std::string base;
  for (char c : firstWord(fullName)) {
    // The cast matters: isalnum and tolower are undefined for negative values, which bytes beyond
    // ASCII have where char is signed.
    if (std::isalnum(static_cast<unsigned char>(c))) {
      base.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
  }
  if (base.empty()) base = "user";
  for (int n = 1;; ++n) {
    const std::string candidate = n == 1 ? base : base + std::to_string(n);
    if (!db.integer("SELECT 1 FROM users WHERE short_name = ?", {candidate})) return candidate;
  }
}

// The name is chosen and used within one transaction. As the short name is unique, so is the email
// address made from it.
GraphUser GraphStore::createUser(const std::string& fullName, bool installed) {
  auto db = db_.lease();
  Transaction transaction(*db);
  const std::string shortName = freeShortName(*db, fullName);
  GraphUser user =
      insertUser(*db, shortName, fullName, shortName + "@test.quillora.example", installed);
  transaction.commit();
  return user;
}

// Searches by hash, so the text passed in is never compared with the stored token itself. An empty
// token is turned away without a query.
std::optional<GraphUser> GraphStore::byToken(const std::string& token) {
  if (token.empty()) return std::nullopt;
  auto db = db_.lease();
  Statement query =
      db->query(QUILLORA_GRAPH_USER_COLUMNS "WHERE token_hash = ?", {sha256Hex(token)});
  if (!query.step()) return std::nullopt;
  return readUser(query);
}

std::optional<GraphUser> GraphStore::byId(const std::string& id) {
  auto db = db_.lease();
  Statement query = db->query(QUILLORA_GRAPH_USER_COLUMNS "WHERE id = ?", {id});
  if (!query.step()) return std::nullopt;
  return readUser(query);
}

// The rowid follows the order of insertion, so the seeded users come first.
std::vector<GraphUser> GraphStore::users() {
  auto db = db_.lease();
  return readUsers(db->query(QUILLORA_GRAPH_USER_COLUMNS "ORDER BY rowid"));
}

// Looks only at rows where the user is in column a, which is enough because each friendship is
// stored both ways. The id settles the order of equal names.
std::vector<GraphUser> GraphStore::friendsOf(const std::string& id) {
  auto db = db_.lease();
  return readUsers(db->query(QUILLORA_GRAPH_USER_COLUMNS
                             "WHERE id IN (SELECT b FROM friends WHERE a = ?) ORDER BY name, id",
                             {id}));
}

// The string holds raw image bytes, not text. The column cannot be null, so an empty result means
// there is no such user.
std::optional<std::string> GraphStore::picture(const std::string& id) {
  auto db = db_.lease();
  Statement query = db->query("SELECT picture FROM users WHERE id = ?", {id});
  if (!query.step()) return std::nullopt;
  return query.text(0);
}

bool GraphStore::befriend(const std::string& a, const std::string& b) {
  if (a == b) return false;
  auto db = db_.lease();
  Transaction transaction(*db);
  // Both ids must exist. Equal ids were refused above, as they could match only one row.
  if (db->integer("SELECT COUNT(*) FROM users WHERE id IN (?, ?)", {a, b}) != 2) return false;
  for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
    // Ignoring existing rows lets a repeated call succeed without changing anything.
    db->exec("INSERT OR IGNORE INTO friends (a, b) VALUES (?, ?)", {x, y});
  }
  transaction.commit();
  return true;
}

void GraphStore::markInstalled(const std::string& id) {
  // The test for installed = 0 means repeated calls, one for each "me" request, rewrite nothing.
  // An unknown id matches no row.
  db_.lease()->exec("UPDATE users SET installed = 1 WHERE id = ? AND installed = 0", {id});
}

std::string GraphStore::addPost(const FeedPost& post) {
  auto db = db_.lease();
  db->exec(
      "INSERT INTO feed (from_id, message, link, picture, name, caption, description, created) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      {post.from, post.message, post.link, post.picture, post.name, post.caption, post.description,
       nowSeconds()});
  // The id must be read on the connection that did the insert, since SQLite keeps the last row id
  // per connection. The form, author then row number, has to match the one feedOf builds.
  return post.from + "_" + std::to_string(db->lastInsertId());
}

std::vector<FeedPost> GraphStore::feedOf(const std::string& id) {
  auto db = db_.lease();
  // Sorted by n, not by created, because posts made within the same second would have equal times.
  Statement query = db->query(
      "SELECT n, from_id, message, link, picture, name, caption, description, created FROM feed "
      "WHERE from_id = ? ORDER BY n DESC",
      {id});
  std::vector<FeedPost> out;
  while (query.step()) {
    out.push_back({query.text(1) + "_" + query.text(0), query.text(1), query.text(2), query.text(3),
                   query.text(4), query.text(5), query.text(6), query.text(7), query.integer(8)});
  }
  return out;
}

// All recipients get the same request id, and the transaction stores their rows together or not at
// all. An empty list would store nothing yet still return an id, so the caller checks for that
// first.
std::string GraphStore::addRequest(const AppRequest& request,
                                   const std::vector<std::string>& recipients) {
  auto db = db_.lease();
  Transaction transaction(*db);
  const std::string id = "2000" + randomDigits(11);
  for (const std::string& to : recipients) {
    db->exec(
        "INSERT INTO apprequests (request, from_id, to_id, message, title, data, created) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        {id, request.from, to, request.message, request.title, request.data, nowSeconds()});
  }
  transaction.commit();
  return id;
}

std::vector<AppRequest> GraphStore::requestsTo(const std::string& id) {
  auto db = db_.lease();
  Statement query = db->query(
      "SELECT request, from_id, to_id, message, title, data, created FROM apprequests "
      "WHERE to_id = ? ORDER BY n DESC",
      {id});
  std::vector<AppRequest> out;
  while (query.step()) {
    // Filled by position, so the SELECT's column order must follow AppRequest's members.
    out.push_back({query.text(0), query.text(1), query.text(2), query.text(3), query.text(4),
                   query.text(5), query.integer(6)});
  }
  return out;
}

}  // namespace quillora::standin
