/*
 * Runs one background thread that holds a database connection, sleeps in poll() and turns what it
 * learns into pool availability and subscriber calls. The thread alternates between two states:
 * with no connection it retries with growing waits, and with one it collects notifications, probes
 * and runs the tick. Handlers and the tick run on this thread, so a slow one delays the next
 * probe. Subscribers and the tick are read without a lock, which is why they must be set before
 * start().
 */
#include "db_monitor.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "log.h"

namespace quillora::server {

namespace {
using namespace std::chrono_literals;
constexpr auto kProbeEvery = 1s;
constexpr auto kLookEvery = 500ms;  // behind a pooler, where LISTEN cannot work
constexpr auto kMostBetweenTries = 1s;

// A channel name as an identifier LISTEN takes.
std::string quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    // A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the identifier
    // early.
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}
}  // namespace

DatabaseMonitor::DatabaseMonitor(Database& db, Database* also) : db_(db), also_(also) {
  if (::pipe(wake_) != 0) throw std::runtime_error("pipe");
}

DatabaseMonitor::~DatabaseMonitor() {
  stop();
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void DatabaseMonitor::subscribe(std::string channel, Handler handler) {
  subscribers_.emplace_back(std::move(channel), std::move(handler));
}

void DatabaseMonitor::start() {
  thread_ = std::thread([this] { run(); });
}

void DatabaseMonitor::stop() {
  // The exchange lets only the first call through, so the destructor may follow an explicit
  // stop().
  if (stopping_.exchange(true)) return;
  // The byte is never read back, so the pipe stays readable and any later poll() returns at once.
  [[maybe_unused]] auto n = ::write(wake_[1], "x", 1);
  if (thread_.joinable()) thread_.join();
}

bool DatabaseMonitor::pause(std::chrono::milliseconds wait) {
  // Wakes on the time-out, on stop() or on data from the server, whichever is first.
  pollfd fds[2] = {{wake_[0], POLLIN, 0}, {connection_ ? connection_->socket() : -1, POLLIN, 0}};
  ::poll(fds, connection_ ? 2 : 1, static_cast<int>(wait.count()));
  return !stopping_;
}

void DatabaseMonitor::connect() {
  connection_ = db_.connect();
  for (const auto& [channel, handler] : subscribers_)
    connection_->script("LISTEN " + quoted(channel));
}

void DatabaseMonitor::lost(const std::string& why) {
  // connect() can throw at a LISTEN with connection_ already set; dropping it here makes run()
  // start afresh.
  connection_.reset();
  // Later failures of the same outage stop here, keeping downSince_ at its start and the log to
  // one entry.
  if (down_) return;
  down_ = true;
  downSince_ = std::chrono::steady_clock::now();
  db_.setAvailable(false, why);
  if (also_) also_->setAvailable(false, why);
  // A kind of its own, counted once an outage: the requests it refuses count as theirs.
  logFailure("database-away",
             "the database is away (" + why + "); game requests are answered 503 until it is back");
}

void DatabaseMonitor::lookAgain() {
  for (const auto& [channel, handler] : subscribers_) deliver(handler, nullptr);
}

void DatabaseMonitor::dispatch(const std::vector<std::pair<std::string, std::string>>& notices) {
  for (const auto& [channel, payload] : notices) {
    for (const auto& [name, handler] : subscribers_) {
      if (name == channel) deliver(handler, &payload);
    }
  }
}

void DatabaseMonitor::deliver(const Handler& handler, const std::string* payload) {
  // A handler's exception ends here; otherwise run() would take it for a lost connection.
  try {
    handler(payload);
  } catch (const std::exception& e) {
    logFailure("database-listener", e.what());
  }
}

void DatabaseMonitor::run() {
  std::chrono::milliseconds wait = 250ms;
  while (!stopping_) {
    if (!connection_) {
      try {
        connect();
      } catch (const std::exception& e) {
        lost(e.what());
        if (!pause(wait)) return;
        // Waits go 250, 500, then 1000 ms, and stay there.
        wait = std::min<std::chrono::milliseconds>(wait * 2, kMostBetweenTries);
        continue;
      }
      wait = 250ms;
      if (down_) {
        down_ = false;
        db_.setAvailable(true);
        if (also_) also_->setAvailable(true);
        char seconds[32];
        std::snprintf(
            seconds, sizeof seconds, "%.1f",
            std::chrono::duration<double>(std::chrono::steady_clock::now() - downSince_).count());
        logLine(std::string("the database is back after ") + seconds + " s");
        // Comes after LISTEN, so nothing sent between the two is missed.
        lookAgain();  // what was sent while it was away
      }
    }
    const bool pooled = connection_->unnamedStatements();
    const auto untilProbe = std::chrono::duration_cast<std::chrono::milliseconds>(
        nextProbe_ - std::chrono::steady_clock::now());
    // An overdue probe, like the very first, gives a negative time, clamped to no wait.
    if (!pause(std::clamp<std::chrono::milliseconds>(untilProbe, 0ms, kProbeEvery))) return;
    try {
      dispatch(connection_->notifications());
      const auto now = std::chrono::steady_clock::now();
      if (now >= nextProbe_) {
        nextProbe_ = now + (pooled ? kLookEvery : kProbeEvery);
        if (!connection_->alive(true)) throw ConnectionLost("the database does not answer");
        dispatch(connection_->notifications());  // any that came in with the answer
        if (pooled) lookAgain();
      }
      if (tick_ && now >= nextTick_) {
        nextTick_ = now + tickEvery_;
        tick_(*connection_);
      }
    } catch (const std::exception&) {
      connection_.reset();
      // Tried again at once (a connection ended by an operator is no outage): only when that
      // fails is the database away.
      try {
        connect();
        lookAgain();
      } catch (const std::exception& again) {
        lost(again.what());
      }
    }
  }
}

}  // namespace quillora::server
