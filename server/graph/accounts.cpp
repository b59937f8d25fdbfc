/*
 * Keeps the players' accounts and sign-in tokens in the database, from creation to removal. A
 * token is random and only its SHA-256 is stored, so its plain text exists just in the result
 * handed to the caller, and userForToken finds it again by hashing what the request brings. Names
 * are looked up by the key checkName makes, not as typed. New passwords are hashed before a
 * connection is leased, and a change of password or a ban deletes the old tokens in the same
 * transaction. Account rows refer to graph_users, which sets the order of inserts and deletes.
 */
#include "accounts.h"

#include "password_hash.h"
#include "player_names.h"
#include "portrait.h"
#include "util.h"

namespace quillora::standin {

using server::Blob;
using server::Connection;
using server::nowSeconds;
using server::sha256Hex;

namespace {

// Beside the Graph stand-in's tables (graph_store.cpp), in the same database: accounts and their
// tokens (a test user has no row in graph_accounts), and what friends.cpp keeps.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS graph_accounts (
  user_id TEXT PRIMARY KEY REFERENCES graph_users(id),
  name_key TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  banned BIGINT NOT NULL DEFAULT 0,
  created BIGINT NOT NULL
);
CREATE TABLE IF NOT EXISTS graph_tokens (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES graph_users(id),
  created BIGINT NOT NULL,
  last_used BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS graph_tokens_user ON graph_tokens (user_id);
CREATE TABLE IF NOT EXISTS graph_friend_requests (
  from_id TEXT NOT NULL REFERENCES graph_users(id),
  to_id TEXT NOT NULL REFERENCES graph_users(id),
  created BIGINT NOT NULL,
  PRIMARY KEY (from_id, to_id)
);
CREATE INDEX IF NOT EXISTS graph_friend_requests_to ON graph_friend_requests (to_id);
CREATE TABLE IF NOT EXISTS graph_blocks (
  by_id TEXT NOT NULL REFERENCES graph_users(id),
  blocked_id TEXT NOT NULL REFERENCES graph_users(id),
  PRIMARY KEY (by_id, blocked_id)
);
CREATE TABLE IF NOT EXISTS graph_invite_codes (
  code TEXT PRIMARY KEY,
  user_id TEXT NOT NULL UNIQUE REFERENCES graph_users(id)
);
)sql";

// A token's last use is written at most this often: a check per request would be a write each.
constexpr int64_t kLastUsedStep = 3600;

// Without a space, find gives npos and substr returns the whole text, so a one-word name is its
// own first name.
std::string firstWord(const std::string& text) {
  return text.substr(0, text.find(' '));
}

// A macro, so that the compiler joins it with the WHERE or ORDER BY literal after it; the space at
// the end keeps them apart. readAccount takes the columns by position, so both must change
// together. An account with no tokens has no MAX(last_used), and its creation time stands in.
#define QUILLORA_ACCOUNT_COLUMNS                                                               \
  "SELECT u.id, u.name, a.created, COALESCE((SELECT MAX(last_used) FROM graph_tokens t WHERE " \
  "t.user_id = u.id), a.created), a.banned, (SELECT COUNT(*) FROM graph_tokens t WHERE "       \
  "t.user_id = u.id) FROM graph_accounts a JOIN graph_users u ON u.id = a.user_id "

Account readAccount(const server::Statement& row) {
  return {row.text(0),    row.text(1),         row.integer(2),
          row.integer(3), row.integer(4) != 0, static_cast<int>(row.integer(5))};
}

SignedIn failure(const std::string& error) {
  SignedIn out;
  out.error = error;
  return out;
}

}  // namespace

// Looks among the accounts first and then in graph_users, where test users have a row without an
// account, so their names count as taken too. It uses the caller's connection, which lets create
// ask inside its own transaction.
std::optional<std::string> idByName(Connection& db, const std::string& name) {
  const NameCheck check = checkName(name);
  if (!check.error.empty()) return std::nullopt;
  if (auto row = db.query("SELECT user_id FROM graph_accounts WHERE name_key = ?", {check.key});
      row.step()) {
    return row.text(0);
  }
  auto row = db.query("SELECT id FROM graph_users WHERE short_name = ?", {check.key});
  if (row.step()) return row.text(0);
  return std::nullopt;
}

Accounts::Accounts(server::Database& db) : db_(db) {
  auto connection = db_.lease();
  server::transaction(*connection, [&] {
    if (connection->engine() == server::Engine::Postgres) {
      // Two servers starting at once could collide even with IF NOT EXISTS, so on Postgres the
      // second waits here. The lock goes by itself when the transaction ends, and the schema's
      // name in its key lets servers on different schemas start side by side.
      connection->exec("SELECT pg_advisory_xact_lock(hashtext(current_schema() || ' graph'))");
    }
    connection->script(kSchema);
  });
}

// Returns the plain token, which cannot be read back later. last_used starts at now, so the idle
// time runs from the moment of issue. Inside a caller's transaction the token is stored together
// with that caller's other changes.
std::string Accounts::newToken(Connection& db, const std::string& id) {
  const std::string token = server::randomHex(32);
  const int64_t now = nowSeconds();
  db.exec("INSERT INTO graph_tokens (token_hash, user_id, created, last_used) VALUES (?, ?, ?, ?)",
          {sha256Hex(token), id, now, now});
  return token;
}

SignedIn Accounts::create(const std::string& name, const std::string& password) {
  const NameCheck check = checkName(name);
  if (!check.error.empty()) return failure(check.error);
  if (auto problem = passwordProblem(password, check.name)) return failure(*problem);
  const std::string hash = hashPassword(password);  // outside the transaction: it takes a while
  SignedIn out;
  auto db = db_.lease();
  server::transaction(*db, [&] {
    // Cleared at the start, so that nothing of an earlier attempt could remain if the body were
    // run again.
    out = {};
    // Looked up inside the transaction, before anything is written. Should two creations still
    // pass it together, the UNIQUE name_key makes the second insert fail instead of giving two
    // accounts one name.
    if (idByName(*db, check.name)) {
      out.error = "That name is taken";
      return false;
    }
    // "1000" and 11 random digits make an id of 15 digits.
    out.id = "1000" + server::randomDigits(11);
    out.name = check.name;
    // The columns a test user fills: an account's token is in graph_tokens, so its own column
    // holds what no token hashes to.
    db->exec(
        "INSERT INTO graph_users (id, short_name, name, first_name, email, access_token, "
        "token_hash, installed, picture) VALUES (?, ?, ?, ?, '', '', ?, 1, ?)",
        {out.id, check.key, check.name, firstWord(check.name), "account " + out.id,
         Blob{drawPortrait(check.key)}});
    // Second, because user_id refers to the graph_users row just written. banned is left to its
    // default of 0.
    db->exec(
        "INSERT INTO graph_accounts (user_id, name_key, password_hash, created) VALUES (?, ?, ?, "
        "?)",
        {out.id, check.key, hash, nowSeconds()});
    out.token = newToken(*db, out.id);
    return true;
  });
  return out;
}

SignedIn Accounts::signIn(const std::string& name, const std::string& password) {
  const NameCheck check = checkName(name);
  std::string id, shown, hash;
  bool banned = false;
  // An invalid name or an overlong password skips the query and leaves hash empty, the same as a
  // name nobody has. The lease ends with this block, so no connection is held during the slow
  // password check.
  if (check.error.empty() && password.size() <= kMaxPasswordBytes) {
    auto db = db_.lease();
    auto row = db->query(
        "SELECT a.user_id, u.name, a.password_hash, a.banned FROM graph_accounts a JOIN "
        "graph_users u ON u.id = a.user_id WHERE a.name_key = ?",
        {check.key});
    if (row.step()) {
      id = row.text(0);
      shown = row.text(1);
      hash = row.text(2);
      banned = row.integer(3) != 0;
    }
  }
  // An unknown name gets the same error as a wrong password, and a check is made here as well:
  // without it the quicker answer would show which names exist. The password is cut to the longest
  // length allowed, since an overlong one also ends up here.
  if (hash.empty()) {
    checkAgainstNothing(password.substr(0, kMaxPasswordBytes));
    return failure(kWrongNameOrPassword);
  }
  if (!passwordMatches(hash, password)) return failure(kWrongNameOrPassword);
  // Said only to whoever knows the password: it tells a guesser nothing.
  if (banned) return failure("This player may no longer play on this server");
  auto db = db_.lease();
  return {id, shown, newToken(*db, id), ""};
}

std::optional<std::string> Accounts::userForToken(const std::string& token) {
  // newToken makes 64 hex digits of 32 random bytes, so any other length is turned away without
  // hashing or a query.
  if (token.size() != 64) return std::nullopt;
  const std::string tokenHash = sha256Hex(token);
  const int64_t now = nowSeconds();
  auto db = db_.lease();
  std::string id;
  int64_t lastUsed = 0;
  {
    // The join leaves out banned players and users without an account, whatever tokens they have.
    // The inner block finishes this statement before the same connection deletes or updates the
    // row.
    auto row = db->query(
        "SELECT t.user_id, t.last_used FROM graph_tokens t JOIN graph_accounts a ON a.user_id = "
        "t.user_id WHERE t.token_hash = ? AND a.banned = 0",
        {tokenHash});
    if (!row.step()) return std::nullopt;
    id = row.text(0);
    lastUsed = row.integer(1);
  }
  if (now - lastUsed >= kTokenIdleSeconds) {
    db->exec("DELETE FROM graph_tokens WHERE token_hash = ?", {tokenHash});
    return std::nullopt;
  }
  // With a step of 3600, a use 3599 seconds after the last write is not recorded and one at 3600
  // is. The stored time can thus lag by almost an hour, and a token can run out that much sooner
  // than kTokenIdleSeconds after its real last use.
  if (now - lastUsed >= kLastUsedStep)
    db->exec("UPDATE graph_tokens SET last_used = ? WHERE token_hash = ?", {now, tokenHash});
  return id;
}

bool Accounts::passwordRight(const std::string& id, const std::string& password) {
  std::string hash;
  {
    auto db = db_.lease();
    auto row = db->query("SELECT password_hash FROM graph_accounts WHERE user_id = ?", {id});
    if (row.step()) hash = row.text(0);
  }
  // The length is tested first, so an overlong password is never hashed.
  return password.size() <= kMaxPasswordBytes && passwordMatches(hash, password);
}

// Returns "" when the password was changed, and otherwise the message for the player; token is
// written only on success.
std::string Accounts::changePassword(const std::string& id, const std::string& password,
                                     const std::string& newPassword, std::string& token) {
  std::string name;
  {
    auto db = db_.lease();
    auto row = db->query("SELECT name FROM graph_users WHERE id = ?", {id});
    if (row.step()) name = row.text(0);
  }
  // passwordRight leases a connection of its own; the block above has given its one back by then,
  // so this call never holds two.
  if (!passwordRight(id, password)) return "Wrong password";
  if (auto problem = passwordProblem(newPassword, name)) return *problem;
  const std::string hash = hashPassword(newPassword);
  auto db = db_.lease();
  server::transaction(*db, [&] {
    db->exec("UPDATE graph_accounts SET password_hash = ? WHERE user_id = ?", {hash, id});
    // Must come before newToken, or the token made for this player would be deleted with the old
    // ones.
    db->exec("DELETE FROM graph_tokens WHERE user_id = ?", {id});
    token = newToken(*db, id);
  });
  return "";
}

void Accounts::signOutEverywhere(const std::string& id) {
  db_.lease()->exec("DELETE FROM graph_tokens WHERE user_id = ?", {id});
}

void Accounts::remove(const std::string& id) {
  auto db = db_.lease();
  server::transaction(*db, [&] {
    // Rows that refer to the player go before the graph_users row they point to, which is why that
    // one is last. Friendships, requests and blocks are matched on both sides, so nothing of the
    // player stays in another's lists. One transaction keeps a failure halfway from leaving part
    // of an account.
    db->exec("DELETE FROM graph_tokens WHERE user_id = ?", {id});
    db->exec("DELETE FROM graph_friends WHERE a = ? OR b = ?", {id, id});
    db->exec("DELETE FROM graph_friend_requests WHERE from_id = ? OR to_id = ?", {id, id});
    db->exec("DELETE FROM graph_blocks WHERE by_id = ? OR blocked_id = ?", {id, id});
    db->exec("DELETE FROM graph_invite_codes WHERE user_id = ?", {id});
    db->exec("DELETE FROM graph_feed WHERE from_id = ?", {id});
    db->exec("DELETE FROM graph_apprequests WHERE from_id = ? OR to_id = ?", {id, id});
    db->exec("DELETE FROM graph_accounts WHERE user_id = ?", {id});
    db->exec("DELETE FROM graph_users WHERE id = ?", {id});
  });
}

std::vector<Account> Accounts::list() {
  auto db = db_.lease();
  // The id settles the order of accounts created in the same second.
  auto rows = db->query(QUILLORA_ACCOUNT_COLUMNS "ORDER BY a.created, u.id");
  std::vector<Account> out;
  while (rows.step()) out.push_back(readAccount(rows));
  return out;
}

// Finds accounts only: unlike idByName, it gives nothing for a test user's name.
std::optional<Account> Accounts::byName(const std::string& name) {
  const NameCheck check = checkName(name);
  if (!check.error.empty()) return std::nullopt;
  auto db = db_.lease();
  auto row = db->query(QUILLORA_ACCOUNT_COLUMNS "WHERE a.name_key = ?", {check.key});
  if (!row.step()) return std::nullopt;
  return readAccount(row);
}

std::string Accounts::resetPassword(const std::string& id) {
  // Letters and digits only, so that it reads out and types easily; 20 of them are ~119 bits.
  const std::string password = server::randomToken(20);
  const std::string hash = hashPassword(password);
  auto db = db_.lease();
  // The old tokens go with the old password, and unlike changePassword no new one is made: the
  // player has to sign in with the password returned here, of which only the hash is kept.
  server::transaction(*db, [&] {
    db->exec("UPDATE graph_accounts SET password_hash = ? WHERE user_id = ?", {hash, id});
    db->exec("DELETE FROM graph_tokens WHERE user_id = ?", {id});
  });
  return password;
}

void Accounts::setBanned(const std::string& id, bool banned) {
  auto db = db_.lease();
  server::transaction(*db, [&] {
    db->exec("UPDATE graph_accounts SET banned = ? WHERE user_id = ?", {int64_t{banned}, id});
    // Lifting a ban brings no tokens back, so the player signs in again.
    if (banned) db->exec("DELETE FROM graph_tokens WHERE user_id = ?", {id});
  });
}

}  // namespace quillora::standin
