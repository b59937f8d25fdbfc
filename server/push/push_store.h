// The push stand-in's records: registered devices with their badge counts, tags and places,
// and the notifications queued for them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db.h"

namespace quillora::standin {

struct PushDevice {
  std::string token;
  std::string platform;
  std::string alias;
  std::vector<std::string> tags;
  std::int64_t badge = 0;
  std::optional<std::string> lat, lng;
};

struct PushNotification {
  std::int64_t seq = 0;
  std::string msg;
  std::int64_t badge = 0;
  std::string payload;  // JSON text
};

// A badge as the sender gives it: a count, or a number to add ("+1").
struct BadgeChange {
  bool relative = false;
  std::int64_t value = 0;
};

// In a SQLite file of its own (push.db in the data dir), or in the game's PostgreSQL database, so
// that every instance on it knows every device and what was sent to it.
class PushStore {
 public:
  explicit PushStore(const std::filesystem::path& file);
  explicit PushStore(server::Database& shared);
  ~PushStore();

  // True when the device is new.
  bool registerDevice(const std::string& token, const std::string& platform);
  bool unregisterDevice(const std::string& token);
  std::optional<PushDevice> device(const std::string& token);

  // Each is false when the device is not registered.
  bool setBadge(const std::string& token, std::int64_t count);
  bool setAlias(const std::string& token, const std::string& alias);
  bool addTag(const std::string& token, const std::string& tag);
  bool removeTag(const std::string& token, const std::string& tag);
  bool setLocation(const std::string& token, const std::string& lat, const std::string& lng);
  void recordOpened(const std::string& platform);

  // Queues a notification and moves the device's badge; nothing when the device is unknown.
  std::optional<PushNotification> queue(const std::string& token, const std::string& msg,
                                        std::optional<BadgeChange> badge,
                                        const std::string& payload);
  // Oldest first, at most limit.
  std::vector<PushNotification> after(const std::string& token, std::int64_t seq, int limit);
  std::int64_t newestFor(const std::string& token);
  // Every device's notifications numbered after seq, as (token, number), oldest first, at most
  // limit; and the newest number of all. With SQLite another process on the same file (the
  // challenge command) may queue some: see PushStandIn.
  std::vector<std::pair<std::string, std::int64_t>> queuedAfter(std::int64_t seq, int limit);
  std::int64_t newest();
  // PostgreSQL: the newest number of each of these devices that has any, in one statement.
  std::map<std::string, std::int64_t> newestOf(const std::vector<std::string>& tokens);
  // PostgreSQL: the channel each queued notification is announced on (its payload the token);
  // empty with SQLite.
  const std::string& channel() const { return channel_; }

 private:
  std::unique_ptr<server::Database> own_;
  server::Database& db_;
  std::string channel_;
};

}  // namespace quillora::standin
