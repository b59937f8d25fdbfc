/*
 * Runs timed animations off a clock that the caller passes to tick(). start() only records an
 * entry; its time begins at the first tick that sees it, and each tick hands the step its
 * progress, up to 1. finish(), also used by tick() at the end, removes the entry before calling
 * the last step and `done`, so these may start or cancel animations freely.
 */
#include "platform/animation.h"

#include <algorithm>
#include <vector>

namespace platform {

AnimationId Animator::start(int durationMs, std::function<void(double)> step,
                            std::function<void()> done) {
  const AnimationId id = nextId_++;
  running_[id] = Running{durationMs > 0 ? durationMs : 0, -1, std::move(step), std::move(done)};
  return id;
}

void Animator::cancel(AnimationId id) {
  running_.erase(id);
}

void Animator::finish(AnimationId id) {
  auto it = running_.find(id);
  if (it == running_.end()) return;
  Running anim = std::move(it->second);
  running_.erase(it);
  if (anim.step) anim.step(1.0);
  if (anim.done) anim.done();
}

void Animator::tick(std::int64_t nowMs) {
  // Ids are copied because callbacks may change running_ during the loop; an animation started by
  // one waits for the next tick.
  std::vector<AnimationId> ids;
  for (const auto& [id, anim] : running_) ids.push_back(id);
  for (AnimationId id : ids) {
    auto it = running_.find(id);
    if (it == running_.end()) continue;  // cancelled by an earlier step
    Running& anim = it->second;
    if (anim.startMs < 0) anim.startMs = nowMs;
    const double elapsed = static_cast<double>(nowMs - anim.startMs);
    // After 50 of 200 ms this is 0.25. A zero duration finishes on its first tick, without
    // dividing by zero.
    const double progress = anim.durationMs == 0 ? 1.0 : std::min(1.0, elapsed / anim.durationMs);
    if (progress >= 1.0) {
      finish(id);
    } else if (anim.step) {
      auto step = anim.step;  // the step may cancel its own animation
      step(progress);
    }
  }
}

namespace {
Animator* active = nullptr;
}

void detail::useAnimator(Animator* animator) {
  active = animator;
}

Animator& animator() {
  static Animator shared;
  return active ? *active : shared;
}

}  // namespace platform
