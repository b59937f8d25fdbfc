// Timers, the clock and random numbers of the app's one thread.
//
// Time is either real (a steady clock) or virtual: on the headless backend nothing moves until a
// test calls advance(), which runs every timer that falls due on the way, in due order, each at
// its own due time. Timer callbacks run on the loop; a callback may start or cancel timers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <utility>

namespace platform {

using TimerId = std::int64_t;
using TimeMs = std::int64_t;

class Timers {
 public:
  static constexpr int forever = -1;

  // virtualTime: time starts at 0 and moves only through advance().
  explicit Timers(bool virtualTime = false);

  // Runs `fn` once, `ms` from now. Returns an id for cancel().
  TimerId after(int ms, std::function<void()> fn);
  // Runs `fn` every `ms`, `count` times (forever by default). The first run is `ms` from now.
  TimerId every(int ms, std::function<void()> fn, int count = forever);
  // A cancelled timer never runs again; unknown or finished ids are ignored.
  void cancel(TimerId id);
  bool active(TimerId id) const { return timers_.count(id) != 0; }

  // Milliseconds since the clock started (monotonic).
  TimeMs nowMs() const;
  // Wall-clock time in whole seconds since 1970; on virtual time a fixed epoch plus the virtual
  // time.
  std::int64_t nowSeconds() const;
  bool isVirtual() const { return virtual_; }

  // When the next timer is due (none when there is none).
  std::optional<TimeMs> nextDue() const;
  // Runs every timer due at the current time. The loop calls this on real time.
  void runDue();
  // Virtual time only: moves the clock `ms` forward, stopping at each due timer on the way.
  void advance(TimeMs ms);
  // Virtual time only: moves the clock to `t` without running anything (the engine's own stepping).
  void setVirtualNow(TimeMs t);

 private:
  struct Timer {
    TimeMs due;
    int interval;
    int remaining;  // forever, or the runs left
    std::function<void()> fn;
  };
  bool runOne(TimeMs upTo);

  bool virtual_;
  TimeMs virtualNow_ = 0;
  TimeMs start_;
  TimerId nextId_ = 1;
  std::map<TimerId, Timer> timers_;
  std::set<std::pair<TimeMs, TimerId>> queue_;  // due order, ties by creation order
};

// Seeded random numbers: the same seed gives the same sequence on every machine.
class Random {
 public:
  Random();  // seeded from the clock
  void seed(std::uint32_t n);
  // A whole number from lo to hi, both included.
  int random(int lo, int hi);
  // A number in [0, 1).
  double random();

 private:
  std::mt19937 engine_;
};

}  // namespace platform
