/*
 * Keeps push devices and their queued notifications in an SQLite database, creating the tables
 * when the store is built. Each method leases a connection for its own call, and those that join
 * several statements put them in one transaction; an early return leaves it without a commit. The
 * notification number ties the polling side together: queue() assigns it, after() reads beyond it
 * and newestFor() gives the latest one. Unknown devices are reported through the return value, not
 * by throwing.
 */
#include "push_store.h"

#include <algorithm>

#include "util.h"

namespace quillora::standin {

using server::nowSeconds;
using server::Statement;
using server::Transaction;

namespace {

// AUTOINCREMENT keeps SQLite from giving a deleted number out again, so a client's last seen seq
// stays meaningful after rows are pruned or a device unregisters. Notifications have no foreign
// key to devices, which is why unregisterDevice deletes them itself; tags rely on the cascade,
// which SQLite applies only on connections with foreign keys enabled.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS devices (
  token TEXT PRIMARY KEY,
  platform TEXT NOT NULL,
  alias TEXT NOT NULL DEFAULT '',
  badge INTEGER NOT NULL DEFAULT 0,
  lat TEXT,
  lng TEXT,
  registered INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS tags (
  token TEXT NOT NULL REFERENCES devices(token) ON DELETE CASCADE,
  tag TEXT NOT NULL,
  PRIMARY KEY (token, tag)
);
CREATE TABLE IF NOT EXISTS notifications (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  token TEXT NOT NULL,
  msg TEXT NOT NULL,
  badge INTEGER NOT NULL,
  payload TEXT NOT NULL,
  created INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS notifications_by_token ON notifications (token, seq);
CREATE TABLE IF NOT EXISTS opened (
  platform TEXT PRIMARY KEY,
  count INTEGER NOT NULL
);
)sql";

// A device that never polls should not grow the file without end.
constexpr int kKeptPerDevice = 100;
// Upper end for both ways a badge is written, setBadge and queue; the lower end is 0.
constexpr std::int64_t kMaxBadge = 99999;

}  // namespace

// Runs at every start; IF NOT EXISTS leaves the tables and rows of an earlier run as they are.
PushStore::PushStore(const std::filesystem::path& file) : db_(file) {
  db_.lease()->script(kSchema);
}

bool PushStore::registerDevice(const std::string& token, const std::string& platform) {
  auto db = db_.lease();
  Transaction transaction(*db);
  // Updating first, and inserting only when no row matched, lets a device register again without
  // losing its alias, badge, tags or place. SQLite counts matched rows as changed even when the
  // value is the same, so an unchanged platform still shows the device as known.
  db->exec("UPDATE devices SET platform = ? WHERE token = ?", {platform, token});
  const bool known = db->changes() > 0;
  if (!known) {
    db->exec("INSERT INTO devices (token, platform, registered) VALUES (?, ?, ?)",
             {token, platform, nowSeconds()});
  }
  transaction.commit();
  return !known;
}

bool PushStore::unregisterDevice(const std::string& token) {
  auto db = db_.lease();
  Transaction transaction(*db);
  db->exec("DELETE FROM notifications WHERE token = ?", {token});
  // This delete has to be the last statement before changes(), which reports on the latest one
  // only; otherwise the result would tell whether notifications existed, not the device.
  db->exec("DELETE FROM devices WHERE token = ?", {token});
  const bool existed = db->changes() > 0;
  transaction.commit();
  return existed;
}

std::optional<PushDevice> PushStore::device(const std::string& token) {
  auto db = db_.lease();
  // One transaction, so the tags belong to the device as it was read.
  Transaction transaction(*db);
  Statement query = db->query(
      "SELECT token, platform, alias, badge, lat, lng FROM devices WHERE token = ?", {token});
  if (!query.step()) return std::nullopt;
  // The tags start empty and are filled by the second query. A place that was never set stays
  // nullopt, which is distinct from a stored empty text.
  PushDevice device{query.text(0), query.text(1), query.text(2), {}, query.integer(3), {}, {}};
  if (!query.isNull(4)) device.lat = query.text(4);
  if (!query.isNull(5)) device.lng = query.text(5);
  Statement tags = db->query("SELECT tag FROM tags WHERE token = ? ORDER BY tag", {token});
  while (tags.step()) device.tags.push_back(tags.text(0));
  return device;
}

bool PushStore::setBadge(const std::string& token, std::int64_t count) {
  auto db = db_.lease();
  // Out of range counts are moved to the nearest end, not refused: -3 is stored as 0 and 250000 as
  // 99999.
  db->exec("UPDATE devices SET badge = ? WHERE token = ?",
           {std::clamp<std::int64_t>(count, 0, kMaxBadge), token});
  return db->changes() > 0;
}

bool PushStore::setAlias(const std::string& token, const std::string& alias) {
  auto db = db_.lease();
  db->exec("UPDATE devices SET alias = ? WHERE token = ?", {alias, token});
  return db->changes() > 0;
}

bool PushStore::addTag(const std::string& token, const std::string& tag) {
  auto db = db_.lease();
  Transaction transaction(*db);
  // The device is looked up first because the insert cannot tell the cases apart: a tag already
  // there changes no row either, yet must give true.
  if (!db->integer("SELECT 1 FROM devices WHERE token = ?", {token})) return false;
  db->exec("INSERT OR IGNORE INTO tags (token, tag) VALUES (?, ?)", {token, tag});
  transaction.commit();
  return true;
}

bool PushStore::removeTag(const std::string& token, const std::string& tag) {
  auto db = db_.lease();
  Transaction transaction(*db);
  // False means an unknown device only; removing a tag the device does not have still gives true.
  if (!db->integer("SELECT 1 FROM devices WHERE token = ?", {token})) return false;
  db->exec("DELETE FROM tags WHERE token = ? AND tag = ?", {token, tag});
  transaction.commit();
  return true;
}

bool PushStore::setLocation(const std::string& token, const std::string& lat,
                            const std::string& lng) {
  auto db = db_.lease();
  db->exec("UPDATE devices SET lat = ?, lng = ? WHERE token = ?", {lat, lng, token});
  return db->changes() > 0;
}

void PushStore::recordOpened(const std::string& platform) {
  // The first opening on a platform inserts a count of 1, and later ones add to that row in a
  // single statement, so no read is needed before it.
  db_.lease()->exec(
      "INSERT INTO opened (platform, count) VALUES (?, 1) "
      "ON CONFLICT (platform) DO UPDATE SET count = count + 1",
      {platform});
}

std::optional<PushNotification> PushStore::queue(const std::string& token, const std::string& msg,
                                                 std::optional<BadgeChange> badge,
                                                 const std::string& payload) {
  auto db = db_.lease();
  Transaction transaction(*db);
  auto current = db->integer("SELECT badge FROM devices WHERE token = ?", {token});
  // Leaves before anything is written, so an unknown device gets no notification row.
  if (!current) return std::nullopt;
  std::int64_t count = *current;
  // With a count of 5, "+3" gives 8 and a plain 3 gives 3; "+1" at 99999 stays there. Without a
  // badge the present count is kept and still stored with the notification.
  if (badge)
    count = std::clamp<std::int64_t>(badge->relative ? count + badge->value : badge->value, 0,
                                     kMaxBadge);
  db->exec("UPDATE devices SET badge = ? WHERE token = ?", {count, token});
  db->exec("INSERT INTO notifications (token, msg, badge, payload, created) VALUES (?, ?, ?, ?, ?)",
           {token, msg, count, payload, nowSeconds()});
  const std::int64_t seq = db->lastInsertId();
  // OFFSET 100 picks the 101st newest row, and that one and all older are deleted: with numbers 1
  // to 101 it picks 1, leaving 2 to 101. With 100 rows or fewer the subquery is NULL, the
  // comparison is not true, and nothing goes.
  db->exec(
      "DELETE FROM notifications WHERE token = ? AND seq <= "
      "(SELECT seq FROM notifications WHERE token = ? ORDER BY seq DESC LIMIT 1 OFFSET ?)",
      {token, token, std::int64_t{kKeptPerDevice}});
  transaction.commit();
  return PushNotification{seq, msg, count, payload};
}

std::vector<PushNotification> PushStore::after(const std::string& token, std::int64_t seq,
                                               int limit) {
  auto db = db_.lease();
  // Strictly greater, so a caller passes the last number it has. As the oldest come first, a limit
  // holds back the newest, and asking again from the last number received continues without a gap.
  Statement query = db->query(
      "SELECT seq, msg, badge, payload FROM notifications WHERE token = ? AND seq > ? "
      "ORDER BY seq LIMIT ?",
      {token, seq, std::int64_t{limit}});
  std::vector<PushNotification> out;
  while (query.step()) {
    out.push_back({query.integer(0), query.text(1), query.integer(2), query.text(3)});
  }
  return out;
}

// Gives 0 for a device with no stored notifications; numbers start at 1, so after() from 0 misses
// nothing.
std::int64_t PushStore::newestFor(const std::string& token) {
  return db_.lease()
      ->integer("SELECT MAX(seq) FROM notifications WHERE token = ?", {token})
      .value_or(0);
}

}  // namespace quillora::standin
