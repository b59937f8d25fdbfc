#include "platform/timers.h"

#include <chrono>

namespace platform {
namespace {

TimeMs steadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Virtual wall-clock time starts here (2024-01-01), so runs are repeatable.
constexpr std::int64_t virtualEpochSeconds = 1704067200;

}  // namespace

Timers::Timers(bool virtualTime) : virtual_(virtualTime), start_(virtualTime ? 0 : steadyMs()) {}

TimerId Timers::after(int ms, std::function<void()> fn) {
  return every(ms, std::move(fn), 1);
}

TimerId Timers::every(int ms, std::function<void()> fn, int count) {
  if (ms < 0) ms = 0;
  const TimerId id = nextId_++;
  const TimeMs due = nowMs() + ms;
  timers_[id] = Timer{due, ms, count, std::move(fn)};
  queue_.insert({due, id});
  return id;
}

void Timers::cancel(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  queue_.erase({it->second.due, id});
  timers_.erase(it);
}

TimeMs Timers::nowMs() const {
  return virtual_ ? virtualNow_ : steadyMs() - start_;
}

std::int64_t Timers::nowSeconds() const {
  if (virtual_) return virtualEpochSeconds + virtualNow_ / 1000;
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::optional<TimeMs> Timers::nextDue() const {
  if (queue_.empty()) return std::nullopt;
  return queue_.begin()->first;
}

// Runs the earliest timer due at or before `upTo`; false when there is none.
bool Timers::runOne(TimeMs upTo) {
  if (queue_.empty() || queue_.begin()->first > upTo) return false;
  const auto [due, id] = *queue_.begin();
  queue_.erase(queue_.begin());
  Timer& timer = timers_.at(id);
  std::function<void()> fn = timer.fn;  // the timer may be cancelled while it runs
  if (timer.remaining != forever && --timer.remaining == 0) {
    timers_.erase(id);
  } else {
    // A repeating timer keeps its cadence even when the loop was late.
    timer.due = due + (timer.interval > 0 ? timer.interval : 1);
    queue_.insert({timer.due, id});
  }
  fn();
  return true;
}

void Timers::runDue() {
  const TimeMs now = nowMs();
  // Timers added while running fall due later than now (or at now for 0 ms): bound the batch so
  // a 0 ms timer that re-arms itself cannot starve the loop.
  std::size_t budget = queue_.size() + 64;
  while (budget-- > 0 && runOne(now)) {
  }
}

void Timers::advance(TimeMs ms) {
  if (!virtual_) return;
  const TimeMs target = virtualNow_ + (ms > 0 ? ms : 0);
  while (!queue_.empty() && queue_.begin()->first <= target) {
    if (queue_.begin()->first > virtualNow_) virtualNow_ = queue_.begin()->first;
    runOne(virtualNow_);
  }
  virtualNow_ = target;
}

void Timers::setVirtualNow(TimeMs t) {
  if (virtual_ && t > virtualNow_) virtualNow_ = t;
}

Random::Random() {
  engine_.seed(static_cast<std::uint32_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count()));
}

void Random::seed(std::uint32_t n) {
  engine_.seed(n);
}

int Random::random(int lo, int hi) {
  if (hi < lo) std::swap(lo, hi);
  const std::uint64_t range = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo) + 1;
  // Multiply-shift instead of a distribution: the sequence is the same with every standard library.
  const std::uint64_t r = (static_cast<std::uint64_t>(engine_()) * range) >> 32;
  return static_cast<int>(lo + static_cast<std::int64_t>(r));
}

double Random::random() {
  return engine_() / 4294967296.0;
}

}  // namespace platform
