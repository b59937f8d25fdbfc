#include "friends.h"

#include <openssl/rand.h>

#include <stdexcept>

#include "accounts.h"
#include "util.h"

namespace quillora::standin {

using server::Connection;

namespace {
constexpr const char kCodeSymbols[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";  // no I, O, 0, 1

std::string randomCode() {
  unsigned char bytes[8];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no randomness");
  std::string code;
  for (unsigned char b : bytes) code += kCodeSymbols[b % 32];
  return code.substr(0, 4) + "-" + code.substr(4);
}

bool exists(Connection& db, const char* sql, const std::vector<server::Value>& values) {
  return db.integer(sql, values).has_value();
}

std::vector<std::string> ids(server::Statement rows) {
  std::vector<std::string> out;
  while (rows.step()) out.push_back(rows.text(0));
  return out;
}

bool blocked(Connection& db, const std::string& a, const std::string& b) {
  return exists(db,
                "SELECT 1 FROM graph_blocks WHERE (by_id = ? AND blocked_id = ?) OR (by_id = ? "
                "AND blocked_id = ?)",
                {a, b, b, a});
}

void befriend(Connection& db, const std::string& a, const std::string& b) {
  for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
    db.exec("INSERT INTO graph_friends (a, b) VALUES (?, ?) ON CONFLICT DO NOTHING", {x, y});
    db.exec("DELETE FROM graph_friend_requests WHERE from_id = ? AND to_id = ?", {x, y});
  }
}
}  // namespace

std::optional<std::string> normalCode(const std::string& text) {
  std::string code;
  for (char c : text) {
    if (c == '-' || c == ' ') continue;
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (std::string_view(kCodeSymbols).find(upper) == std::string_view::npos || code.size() == 8)
      return std::nullopt;
    code += upper;
  }
  if (code.size() != 8) return std::nullopt;
  return code.substr(0, 4) + "-" + code.substr(4);
}

Friends::Outcome Friends::befriendUnlessBlocked(Connection& db, const std::string& id,
                                                const std::string& other) {
  if (other == id) return Outcome{"You cannot add yourself", "", false};
  // The same words whoever blocked whom: a block is not told to the one blocked.
  if (blocked(db, id, other)) return Outcome{"You cannot add that player", "", false};
  if (exists(db, "SELECT 1 FROM graph_friends WHERE a = ? AND b = ?", {id, other}))
    return Outcome{"You are friends already", other, true};
  befriend(db, id, other);
  return Outcome{"", other, true};
}

Friends::Outcome Friends::request(const std::string& from, const std::string& toName) {
  auto db = db_.lease();
  Outcome out;
  server::transaction(*db, [&] {
    const auto to = idByName(*db, toName);
    if (!to) {
      out = Outcome{"No player has that name", "", false};
      return false;
    }
    if (*to == from) {
      out = Outcome{"You cannot add yourself", "", false};
      return false;
    }
    if (blocked(*db, from, *to)) {
      out = Outcome{"You cannot add that player", "", false};
      return false;
    }
    if (exists(*db, "SELECT 1 FROM graph_friends WHERE a = ? AND b = ?", {from, *to})) {
      out = Outcome{"You are friends already", *to, true};
      return false;
    }
    // They asked first: asking back is saying yes.
    if (exists(*db, "SELECT 1 FROM graph_friend_requests WHERE from_id = ? AND to_id = ?",
               {*to, from})) {
      befriend(*db, from, *to);
      out = Outcome{"", *to, true};
      return true;
    }
    if (exists(*db, "SELECT 1 FROM graph_friend_requests WHERE from_id = ? AND to_id = ?",
               {from, *to})) {
      out = Outcome{"You have asked that player already", *to, false};
      return false;
    }
    db->exec("INSERT INTO graph_friend_requests (from_id, to_id, created) VALUES (?, ?, ?)",
             {from, *to, server::nowSeconds()});
    out = Outcome{"", *to, false};
    return true;
  });
  return out;
}

std::vector<std::string> Friends::requestsTo(const std::string& id) {
  auto db = db_.lease();
  return ids(db->query(
      "SELECT from_id FROM graph_friend_requests WHERE to_id = ? ORDER BY created, from_id", {id}));
}

std::vector<std::string> Friends::requestsFrom(const std::string& id) {
  auto db = db_.lease();
  return ids(db->query(
      "SELECT to_id FROM graph_friend_requests WHERE from_id = ? ORDER BY created, to_id", {id}));
}

bool Friends::accept(const std::string& id, const std::string& from) {
  auto db = db_.lease();
  bool done = false;
  server::transaction(*db, [&] {
    done = exists(*db, "SELECT 1 FROM graph_friend_requests WHERE from_id = ? AND to_id = ?",
                  {from, id});
    if (done) befriend(*db, id, from);
    return done;
  });
  return done;
}

bool Friends::decline(const std::string& id, const std::string& from) {
  auto db = db_.lease();
  db->exec("DELETE FROM graph_friend_requests WHERE from_id = ? AND to_id = ?", {from, id});
  return db->changes() > 0;
}

std::string Friends::inviteCode(const std::string& id, bool fresh) {
  auto db = db_.lease();
  std::string code;
  server::transaction(*db, [&] {
    code.clear();
    if (!fresh) {
      auto row = db->query("SELECT code FROM graph_invite_codes WHERE user_id = ?", {id});
      if (row.step()) {
        code = row.text(0);
        return false;
      }
    }
    db->exec("DELETE FROM graph_invite_codes WHERE user_id = ?", {id});
    do {
      code = randomCode();
    } while (exists(*db, "SELECT 1 FROM graph_invite_codes WHERE code = ?", {code}));
    db->exec("INSERT INTO graph_invite_codes (code, user_id) VALUES (?, ?)", {code, id});
    return true;
  });
  return code;
}

Friends::Outcome Friends::redeem(const std::string& id, const std::string& text) {
  const auto code = normalCode(text);
  if (!code) return Outcome{"That is not an invitation code", "", false};
  auto db = db_.lease();
  Outcome out;
  server::transaction(*db, [&] {
    auto owner = db->query("SELECT user_id FROM graph_invite_codes WHERE code = ?", {*code});
    if (!owner.step()) {
      out = Outcome{"No player has that code", "", false};
      return false;
    }
    const std::string other = owner.text(0);
    out = befriendUnlessBlocked(*db, id, other);
    return out.error.empty();
  });
  return out;
}

bool Friends::remove(const std::string& id, const std::string& other) {
  auto db = db_.lease();
  db->exec("DELETE FROM graph_friends WHERE (a = ? AND b = ?) OR (a = ? AND b = ?)",
           {id, other, other, id});
  return db->changes() > 0;
}

bool Friends::block(const std::string& id, const std::string& other) {
  if (id == other) return false;
  auto db = db_.lease();
  bool known = false;
  server::transaction(*db, [&] {
    known = exists(*db, "SELECT 1 FROM graph_users WHERE id = ?", {other});
    if (!known) return false;
    db->exec("INSERT INTO graph_blocks (by_id, blocked_id) VALUES (?, ?) ON CONFLICT DO NOTHING",
             {id, other});
    db->exec("DELETE FROM graph_friends WHERE (a = ? AND b = ?) OR (a = ? AND b = ?)",
             {id, other, other, id});
    db->exec(
        "DELETE FROM graph_friend_requests WHERE (from_id = ? AND to_id = ?) OR (from_id = ? AND "
        "to_id = ?)",
        {id, other, other, id});
    return true;
  });
  return known;
}

bool Friends::unblock(const std::string& id, const std::string& other) {
  auto db = db_.lease();
  db->exec("DELETE FROM graph_blocks WHERE by_id = ? AND blocked_id = ?", {id, other});
  return db->changes() > 0;
}

std::vector<std::string> Friends::blockedBy(const std::string& id) {
  auto db = db_.lease();
  return ids(
      db->query("SELECT blocked_id FROM graph_blocks WHERE by_id = ? ORDER BY blocked_id", {id}));
}

bool Friends::blockedBetween(const std::string& a, const std::string& b) {
  auto db = db_.lease();
  return blocked(*db, a, b);
}

}  // namespace quillora::standin
