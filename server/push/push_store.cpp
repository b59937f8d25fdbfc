#include "push_store.h"

#include <algorithm>
#include <chrono>

namespace quillora::standin {

namespace {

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
constexpr std::int64_t kMaxBadge = 99999;

std::int64_t now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

PushStore::PushStore(const std::filesystem::path& file) : db_(file) {
  std::lock_guard lock(db_.mutex());
  db_.exec(kSchema);
}

bool PushStore::registerDevice(const std::string& token, const std::string& platform) {
  std::lock_guard lock(db_.mutex());
  Statement update = db_.prepare("UPDATE devices SET platform = ? WHERE token = ?");
  update.bind(1, platform).bind(2, token).run();
  if (db_.changes() > 0) return false;
  db_.prepare("INSERT INTO devices (token, platform, registered) VALUES (?, ?, ?)")
      .bind(1, token)
      .bind(2, platform)
      .bind(3, now())
      .run();
  return true;
}

bool PushStore::unregisterDevice(const std::string& token) {
  std::lock_guard lock(db_.mutex());
  Transaction transaction(db_);
  db_.prepare("DELETE FROM notifications WHERE token = ?").bind(1, token).run();
  db_.prepare("DELETE FROM devices WHERE token = ?").bind(1, token).run();
  const bool existed = db_.changes() > 0;
  transaction.commit();
  return existed;
}

std::optional<PushDevice> PushStore::device(const std::string& token) {
  std::lock_guard lock(db_.mutex());
  Statement query =
      db_.prepare("SELECT token, platform, alias, badge, lat, lng FROM devices WHERE token = ?");
  if (!query.bind(1, token).step()) return std::nullopt;
  PushDevice device{query.text(0), query.text(1), query.text(2), {}, query.integer(3), {}, {}};
  if (!query.isNull(4)) device.lat = query.text(4);
  if (!query.isNull(5)) device.lng = query.text(5);
  Statement tags = db_.prepare("SELECT tag FROM tags WHERE token = ? ORDER BY tag");
  tags.bind(1, token);
  while (tags.step()) device.tags.push_back(tags.text(0));
  return device;
}

bool PushStore::setBadge(const std::string& token, std::int64_t count) {
  std::lock_guard lock(db_.mutex());
  db_.prepare("UPDATE devices SET badge = ? WHERE token = ?")
      .bind(1, std::clamp<std::int64_t>(count, 0, kMaxBadge))
      .bind(2, token)
      .run();
  return db_.changes() > 0;
}

bool PushStore::setAlias(const std::string& token, const std::string& alias) {
  std::lock_guard lock(db_.mutex());
  db_.prepare("UPDATE devices SET alias = ? WHERE token = ?").bind(1, alias).bind(2, token).run();
  return db_.changes() > 0;
}

bool PushStore::addTag(const std::string& token, const std::string& tag) {
  std::lock_guard lock(db_.mutex());
  Statement known = db_.prepare("SELECT 1 FROM devices WHERE token = ?");
  if (!known.bind(1, token).step()) return false;
  db_.prepare("INSERT OR IGNORE INTO tags (token, tag) VALUES (?, ?)")
      .bind(1, token)
      .bind(2, tag)
      .run();
  return true;
}

bool PushStore::removeTag(const std::string& token, const std::string& tag) {
  std::lock_guard lock(db_.mutex());
  Statement known = db_.prepare("SELECT 1 FROM devices WHERE token = ?");
  if (!known.bind(1, token).step()) return false;
  db_.prepare("DELETE FROM tags WHERE token = ? AND tag = ?").bind(1, token).bind(2, tag).run();
  return true;
}

bool PushStore::setLocation(const std::string& token, const std::string& lat,
                            const std::string& lng) {
  std::lock_guard lock(db_.mutex());
  db_.prepare("UPDATE devices SET lat = ?, lng = ? WHERE token = ?")
      .bind(1, lat)
      .bind(2, lng)
      .bind(3, token)
      .run();
  return db_.changes() > 0;
}

void PushStore::recordOpened(const std::string& platform) {
  std::lock_guard lock(db_.mutex());
  db_.prepare(
         "INSERT INTO opened (platform, count) VALUES (?, 1) "
         "ON CONFLICT (platform) DO UPDATE SET count = count + 1")
      .bind(1, platform)
      .run();
}

std::optional<PushNotification> PushStore::queue(const std::string& token, const std::string& msg,
                                                 std::optional<BadgeChange> badge,
                                                 const std::string& payload) {
  std::lock_guard lock(db_.mutex());
  Transaction transaction(db_);
  Statement current = db_.prepare("SELECT badge FROM devices WHERE token = ?");
  if (!current.bind(1, token).step()) return std::nullopt;
  std::int64_t count = current.integer(0);
  if (badge)
    count = std::clamp<std::int64_t>(badge->relative ? count + badge->value : badge->value, 0,
                                     kMaxBadge);
  db_.prepare("UPDATE devices SET badge = ? WHERE token = ?").bind(1, count).bind(2, token).run();
  db_.prepare(
         "INSERT INTO notifications (token, msg, badge, payload, created) VALUES (?, ?, ?, ?, ?)")
      .bind(1, token)
      .bind(2, msg)
      .bind(3, count)
      .bind(4, payload)
      .bind(5, now())
      .run();
  const std::int64_t seq = db_.lastInsertId();
  db_.prepare(
         "DELETE FROM notifications WHERE token = ? AND seq <= "
         "(SELECT seq FROM notifications WHERE token = ? ORDER BY seq DESC LIMIT 1 OFFSET ?)")
      .bind(1, token)
      .bind(2, token)
      .bind(3, std::int64_t{kKeptPerDevice})
      .run();
  transaction.commit();
  return PushNotification{seq, msg, count, payload};
}

std::vector<PushNotification> PushStore::after(const std::string& token, std::int64_t seq,
                                               int limit) {
  std::lock_guard lock(db_.mutex());
  Statement query = db_.prepare(
      "SELECT seq, msg, badge, payload FROM notifications WHERE token = ? AND seq > ? "
      "ORDER BY seq LIMIT ?");
  query.bind(1, token).bind(2, seq).bind(3, std::int64_t{limit});
  std::vector<PushNotification> out;
  while (query.step()) {
    out.push_back({query.integer(0), query.text(1), query.integer(2), query.text(3)});
  }
  return out;
}

std::int64_t PushStore::newestFor(const std::string& token) {
  std::lock_guard lock(db_.mutex());
  Statement query = db_.prepare("SELECT MAX(seq) FROM notifications WHERE token = ?");
  query.bind(1, token).step();
  return query.isNull(0) ? 0 : query.integer(0);
}

}  // namespace quillora::standin
