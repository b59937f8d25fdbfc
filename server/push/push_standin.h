// A local stand-in for the push service: the device REST paths the app calls, a send path the
// game server calls, and a long-poll through which desktop clients receive their notifications.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "http/router.h"

namespace quillora {

namespace server {
class Database;
}

namespace standin {
class PushStore;
struct PushNotification;
}  // namespace standin

class PushStandIn {
 public:
  // Keeps devices and notifications in dataDir/push.db. Settings read: "pushAppId" (every path
  // needs it in the x-pushbots-appid header), "pushSecret" (needed to send), "pushPollHoldMs"
  // (how long a poll waits, default 25000) and "pushMaxPolls" (polls waiting at once, default
  // 10000; a waiting poll holds no thread, only its connection and a few bytes here).
  // With `shared` (the game's PostgreSQL), the devices and notifications are kept there instead,
  // so that every instance on it serves every device. With push.db, what another process queues
  // there (quillora-server challenge) is looked for a few times a second.
  PushStandIn(std::filesystem::path dataDir, const nlohmann::json& settings,
              server::Database* shared = nullptr);
  ~PushStandIn();
  PushStandIn(const PushStandIn&) = delete;
  PushStandIn& operator=(const PushStandIn&) = delete;

  // Serves every push path under prefix, e.g. "/push/". The stand-in must outlive the server.
  void mount(http::Router& server, const std::string& prefix);

  // Answers every waiting poll at once and every later one without waiting; call before the
  // server stops, so shutting down does not wait for held polls.
  void stop();

  // Queues a notification for a registered device, as POST push/one does. `badge` is a count or
  // "+N" to add to the device's count; empty leaves the count. Gives the notification's number,
  // or nothing when the device is unknown.
  std::optional<std::int64_t> send(const std::string& token, const std::string& msg,
                                   const std::string& badge, const nlohmann::json& payload);

  // Another instance queued a notification for `token` (nullptr: for any device, as far as this
  // one knows): a poll waiting here for it is answered. See DatabaseMonitor.
  void lookFor(const std::string* token);
  // PostgreSQL's channel for those announcements; empty with SQLite.
  const std::string& channel() const;
  // Polls waiting for a notification now.
  size_t heldPolls();

 private:
  struct Routes;
  struct Waiter {
    std::string token;
    std::int64_t from = 0;
    std::uint64_t id = 0;
    http::Done done;
  };
  struct Expiry {
    std::chrono::steady_clock::time_point at;
    std::string token;
    std::uint64_t id;
  };

  // Answers at once when there is something after `since`, else leaves the poll waiting.
  void startPoll(const std::string& token, std::optional<std::int64_t> since, http::Done done);
  // A notification numbered `seq` was stored for the device: its waiting poll is answered.
  void announce(const std::string& token, std::int64_t seq);
  void answer(Waiter& waiter);
  // Answers polls whose hold is over; its own thread, waking only when one is due.
  void expireLoop();
  // push.db only: announces what was queued since `seen` by anyone, this process or another
  // (PostgreSQL tells every instance at the commit instead); its own thread.
  void watchLoop(std::int64_t seen);

  std::unique_ptr<standin::PushStore> store_;
  std::string appId_;
  std::string secret_;
  std::chrono::milliseconds hold_;
  size_t maxPolls_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Waiter> waiting_;  // one per device: a newer poll ends the older
  std::deque<Expiry> expiries_;            // in the order polls began, as every hold is the same
  std::uint64_t nextId_ = 0;
  bool stopped_ = false;
  std::thread expirer_;
  std::thread watcher_;
};

}  // namespace quillora
