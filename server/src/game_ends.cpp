#include "game_ends.h"

#include <vector>

#include "api.h"
#include "flow_limits.h"
#include "log.h"
#include "util.h"

namespace quillora::server {

void endGame(Connection& db, int64_t session) {
  db.exec("DELETE FROM turn_ends WHERE gamesession_id = ?1", {session});
  db.exec("DELETE FROM gamesessions WHERE id = ?1", {session});
}

int64_t endIdleGames(Connection& db, int64_t before) {
  int64_t ended = 0;
  // A few hundred at a time, each batch a transaction of its own: a sweep after a long pause
  // never holds the tables for long.
  for (;;) {
    std::vector<int64_t> idle;
    transaction(db, [&] {
      idle.clear();
      {
        auto rows = db.query(
            "SELECT id FROM gamesessions WHERE updated < ?1 ORDER BY updated LIMIT 200", {before});
        while (rows.step()) idle.push_back(rows.integer(0));
      }
      for (const int64_t session : idle) endGame(db, session);
    });
    ended += static_cast<int64_t>(idle.size());
    if (idle.size() < 200) return ended;
  }
}

Sweeper::Sweeper(Context& ctx) : ctx_(ctx), thread_([this] { run(); }) {}

Sweeper::~Sweeper() {
  stop();
}

void Sweeper::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Sweeper::run() {
  const auto every = std::chrono::seconds(ctx_.settings.sweepSeconds());
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    sweep();
    lock.lock();
    wake_.wait_for(lock, every, [this] { return stopping_; });
  }
}

void Sweeper::sweep() {
  try {
    auto db = ctx_.db->lease();
    const int64_t now = nowSeconds();
    const int64_t ended = endIdleGames(*db, now - ctx_.settings.idleGameDays() * 86400);
    dropSpentFlows(*db, now);
    if (ended > 0)
      logLine("ended " + std::to_string(ended) + " games with no move for " +
              std::to_string(ctx_.settings.idleGameDays()) + " days");
  } catch (const Unavailable&) {
    // The database is away, which the monitor says: the next sweep does it.
  } catch (const std::exception& e) {
    logFailure("server-error", std::string("the sweep of idle games failed: ") + e.what());
  }
}

}  // namespace quillora::server
