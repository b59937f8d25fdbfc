/*
 * Keeps one row per running instance in server_instances and compares settings through it at
 * start. joinInstances turns this instance's settings into JSON, then in one transaction takes a
 * lock, reads the rows of the other live instances, throws at the first difference and otherwise
 * writes its own row. From then on stillHere must keep that row's `seen` fresh, or later starters
 * no longer compare themselves with it; leaveInstances deletes it.
 */
#include "instances.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "util.h"

namespace quillora::server {

namespace {
// A row counts while seen > now - 60: one seen 59 s ago is compared, one seen 60 s ago is not.
constexpr int64_t kAliveSeconds = 60;

// What must be alike, by setting name; secrets as their hashes only.
nlohmann::json sharedSettings(const Settings& settings) {
  return {{"graphBase", settings.graphBase()},
          {"pushBase", settings.pushBase()},
          {"fbAppId", settings.fbAppId()},
          {"pushAppId", settings.pushAppId()},
          {"fbAppSecret", sha256Hex(settings.server.value("fbAppSecret", ""))},
          {"pushSecret", sha256Hex(settings.pushSecret())}};
}

// Goes by the ending of the name alone, so a new secret among the shared settings must end in
// "Secret", or the error below quotes its value.
bool secret(const std::string& key) {
  return key.ends_with("Secret");
}
}  // namespace

void joinInstances(Connection& db, const std::string& name, const Settings& settings) {
  const auto mine = sharedSettings(settings);
  transaction(db, [&] {
    // Held until the transaction ends. Without it, two instances starting together would each miss
    // the other's uncommitted row and both get in.
    db.exec("SELECT pg_advisory_xact_lock(hashtext(current_schema() || ' instances'))");
    db.script(
        "CREATE TABLE IF NOT EXISTS server_instances (name TEXT PRIMARY KEY, settings TEXT NOT "
        "NULL, started BIGINT NOT NULL, seen BIGINT NOT NULL)");
    auto others = db.query(
        "SELECT name, settings, ?2 - seen FROM server_instances WHERE name <> ?1 AND seen > ?2 - "
        "?3 ORDER BY seen DESC",
        {name, nowSeconds(), kAliveSeconds});
    while (others.step()) {
      const auto theirs = nlohmann::json::parse(others.text(1), nullptr, false);
      if (!theirs.is_object()) continue;
      for (const auto& [key, value] : mine.items()) {
        // A setting the other row lacks is skipped, so a key added to sharedSettings does not
        // clash with rows written without it.
        if (!theirs.contains(key) || theirs[key] == value) continue;
        const std::string here = secret(key) ? ""
                                             : " (\"" + value.get<std::string>() + "\" here, \"" +
                                                   theirs[key].get<std::string>() + "\" there)";
        throw std::runtime_error(
            key + " differs from that of instance " + others.text(0) + ", seen " +
            std::to_string(others.integer(2)) + " s ago" + here +
            ": every instance on one database needs the same " + key +
            (key == "graphBase" || key == "pushBase"
                 ? "; with the stand-ins' records in the database, leave it empty on all of them"
                 : ""));
      }
    }
    // A restart under the same name takes over its old row. The query above leaves that name out,
    // so an instance can come back with changed settings.
    db.exec(
        "INSERT INTO server_instances (name, settings, started, seen) VALUES (?1, ?2, ?3, ?3) "
        "ON CONFLICT (name) DO UPDATE SET settings = ?2, started = ?3, seen = ?3",
        {name, mine.dump(), nowSeconds()});
  });
}

void stillHere(Connection& db, const std::string& name) {
  // An update only: once the row is deleted, this does not bring it back.
  db.exec("UPDATE server_instances SET seen = ?2 WHERE name = ?1", {name, nowSeconds()});
}

void leaveInstances(Connection& db, const std::string& name) {
  db.exec("DELETE FROM server_instances WHERE name = ?1", {name});
}

}  // namespace quillora::server
