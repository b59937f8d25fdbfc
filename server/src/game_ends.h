// How games end: a player removes one (whoever's turn it is), or it has had no move for
// `idleGameDays` and ends by itself. A game that ends is deleted with what its turns kept; its
// drawings stay in the galleries.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "db.h"

namespace quillora::server {

struct Context;

void endGame(Connection& db, int64_t session);
// Ends the games with no move since `before` (seconds since 1970); gives how many.
int64_t endIdleGames(Connection& db, int64_t before);

// Every `sweepSeconds`, from start: ends idle games and drops flow counts whose window is over.
// Each instance sweeps; what one has swept the others find gone.
class Sweeper {
 public:
  explicit Sweeper(Context& ctx);
  ~Sweeper();
  Sweeper(const Sweeper&) = delete;
  Sweeper& operator=(const Sweeper&) = delete;
  void stop();

 private:
  void run();
  void sweep();

  Context& ctx_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quillora::server
