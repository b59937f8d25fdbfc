// Watches a PostgreSQL database from a connection of its own, so that the server knows when it
// is away without a request having to find out: it asks every second, and it is told at once
// when PostgreSQL ends its connection (a restart, a shutdown). While the database is away the
// pool refuses leases at once (the routes answer 503) and the monitor tries again, a little less
// often each time up to once a second; the moments it goes and comes back are logged.
//
// The same connection LISTENs for the channels subscribed to, so that what one instance sends
// reaches a long poll waiting on another. Behind a pooler in transaction mode LISTEN cannot work
// (its server connection is not this one's for long): subscribers are then asked to look for
// themselves twice a second, as they are after the database was away.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "db.h"

namespace quillora::server {

class DatabaseMonitor {
 public:
  // Called with each notification's payload, or with nullptr when notifications may have been
  // missed and the subscriber should look in the tables itself.
  using Handler = std::function<void(const std::string* payload)>;

  // What it finds is told to `db` and to `also` (another pool on the same database).
  explicit DatabaseMonitor(Database& db, Database* also = nullptr);
  ~DatabaseMonitor();
  DatabaseMonitor(const DatabaseMonitor&) = delete;
  DatabaseMonitor& operator=(const DatabaseMonitor&) = delete;

  // Before start(). `channel` is taken as it is (quoted for LISTEN).
  void subscribe(std::string channel, Handler handler);
  // Before start(): runs `tick` on the monitor's connection about every `every` while the
  // database is there (an instance's "still here").
  void setTick(std::function<void(Connection&)> tick, std::chrono::seconds every) {
    tick_ = std::move(tick);
    tickEvery_ = every;
  }
  void start();
  void stop();

 private:
  void run();
  bool pause(std::chrono::milliseconds wait);  // false when stopping
  void connect();
  void lost(const std::string& why);
  void lookAgain();
  void dispatch(const std::vector<std::pair<std::string, std::string>>& notices);
  static void deliver(const Handler& handler, const std::string* payload);

  Database& db_;
  Database* also_;
  std::vector<std::pair<std::string, Handler>> subscribers_;
  std::function<void(Connection&)> tick_;
  std::chrono::seconds tickEvery_{20};
  std::chrono::steady_clock::time_point nextTick_{};
  std::chrono::steady_clock::time_point nextProbe_{};
  std::unique_ptr<Connection> connection_;
  bool down_ = false;
  std::chrono::steady_clock::time_point downSince_{};
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace quillora::server
