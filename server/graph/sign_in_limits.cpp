#include "sign_in_limits.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "util.h"

namespace quillora::standin {

using server::Connection;

namespace {

// Beside the accounts (accounts.cpp), in the same database. A wrong password counts against a
// row of its name and one of its address; new players are kept one row each for an hour, so
// that the hour slides as it did in memory. Times are in milliseconds: a wait of 1 s after the
// last wrong try is 1 s, not whatever is left of the second it fell in.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS graph_sign_in_failures (
  name TEXT PRIMARY KEY,
  failures BIGINT NOT NULL,
  last_ms BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS graph_sign_in_failures_last ON graph_sign_in_failures (last_ms);
CREATE TABLE IF NOT EXISTS graph_new_players (
  address TEXT NOT NULL,
  made_ms BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS graph_new_players_address ON graph_new_players (address, made_ms);
CREATE INDEX IF NOT EXISTS graph_new_players_made ON graph_new_players (made_ms);
)sql";

constexpr int64_t kForgetMs = static_cast<int64_t>(SignInLimits::kForgetAfter * 1000);
constexpr int64_t kHourMs = 3600 * 1000;

double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A name is kept as its hash: a name that was refused may be any bytes (PostgreSQL's text takes
// only UTF-8) and of any length.
std::string nameRow(const std::string& nameKey) {
  return "name " + server::sha256Hex(nameKey);
}

std::string addressRow(const std::string& address) {
  return "address " + addressKey(address);
}

// Whole seconds left of `leftMs`, at most `most`: a wall clock set back does not make a wait
// longer than it was.
int64_t secondsLeft(int64_t leftMs, int64_t most) {
  return std::clamp<int64_t>((leftMs + 999) / 1000, 0, most);
}

}  // namespace

std::string addressKey(const std::string& address) {
  unsigned char bytes[16];
  if (inet_pton(AF_INET6, address.c_str(), bytes) != 1) return address;
  // An IPv4 address written as IPv6 is one party, like any IPv4 address.
  static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::equal(kMapped, kMapped + 12, bytes)) return address.substr(address.rfind(':') + 1);
  std::fill(bytes + 8, bytes + 16, 0);
  char text[INET6_ADDRSTRLEN];
  inet_ntop(AF_INET6, bytes, text, sizeof text);
  return std::string(text) + "/64";
}

SignInLimits::SignInLimits(server::Database& db, Clock clock)
    : db_(db), clock_(clock ? std::move(clock) : wallSeconds) {
  auto connection = db_.lease();
  server::transaction(*connection, [&] {
    if (connection->engine() == server::Engine::Postgres) {
      connection->exec("SELECT pg_advisory_xact_lock(hashtext(current_schema() || ' graph'))");
    }
    connection->script(kSchema);
  });
}

int64_t SignInLimits::nowMs() const {
  return std::llround(clock_() * 1000);
}

int64_t SignInLimits::wait(Connection& db, const std::string& row, int free, int64_t now) {
  auto count =
      db.query("SELECT failures, last_ms FROM graph_sign_in_failures WHERE name = ?1", {row});
  if (!count.step()) return 0;
  const int64_t failures = count.integer(0), last = count.integer(1);
  if (failures < free || now - last >= kForgetMs) return 0;
  const auto delay = static_cast<int64_t>(std::min(
      kLongestWait, std::ldexp(1.0, static_cast<int>(std::min<int64_t>(failures - free, 20)))));
  return secondsLeft(last + delay * 1000 - now, delay);
}

int64_t SignInLimits::waitFor(const std::string& nameKey, const std::string& address) {
  const int64_t now = nowMs();
  auto db = db_.lease();
  return std::max(wait(*db, nameRow(nameKey), kFreePerName, now),
                  wait(*db, addressRow(address), kFreePerAddress, now));
}

void SignInLimits::failed(const std::string& nameKey, const std::string& address) {
  const int64_t now = nowMs();
  auto db = db_.lease();
  // One statement each, so that tries at once on several instances all count.
  for (const std::string& row : {nameRow(nameKey), addressRow(address)}) {
    db->exec(
        "INSERT INTO graph_sign_in_failures (name, failures, last_ms) VALUES (?1, 1, ?2) "
        "ON CONFLICT (name) DO UPDATE SET failures = CASE WHEN graph_sign_in_failures.last_ms "
        "<= ?3 THEN 1 ELSE graph_sign_in_failures.failures + 1 END, last_ms = ?2",
        {row, now, now - kForgetMs});
  }
  // Counts forgotten go, so that made-up names cannot fill the table.
  db->exec("DELETE FROM graph_sign_in_failures WHERE last_ms <= ?1", {now - kForgetMs});
}

void SignInLimits::succeeded(const std::string& nameKey) {
  db_.lease()->exec("DELETE FROM graph_sign_in_failures WHERE name = ?1", {nameRow(nameKey)});
}

int64_t SignInLimits::creationWait(const std::string& address) {
  const int64_t now = nowMs();
  auto made = db_.lease()->query(
      "SELECT COUNT(*), MIN(made_ms) FROM graph_new_players WHERE address = ?1 AND made_ms > ?2",
      {addressKey(address), now - kHourMs});
  if (!made.step() || made.integer(0) < kCreationsPerHour) return 0;
  return secondsLeft(made.integer(1) + kHourMs - now, 3600);
}

void SignInLimits::created(const std::string& address) {
  const int64_t now = nowMs();
  auto db = db_.lease();
  db->exec("INSERT INTO graph_new_players (address, made_ms) VALUES (?1, ?2)",
           {addressKey(address), now});
  db->exec("DELETE FROM graph_new_players WHERE made_ms <= ?1", {now - kHourMs});
}

}  // namespace quillora::standin
