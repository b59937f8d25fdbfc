// Per-frame animations (overlay slides, animated scrolling). While any animation runs the loop
// renders 30 frames per second; otherwise it sleeps.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

namespace platform {

using AnimationId = std::int64_t;

class Animator {
 public:
  // Calls `step` once per frame with the progress 0..1 (linear; the last call has exactly 1),
  // then `done`. Starts on the next frame. A step or done may start or cancel animations.
  AnimationId start(int durationMs, std::function<void(double progress)> step,
                    std::function<void()> done = {});
  // The animation stops where it is; its done never runs. Unknown ids are ignored.
  void cancel(AnimationId id);
  // Jumps an animation to its end: step(1) and done run now.
  void finish(AnimationId id);
  bool running(AnimationId id) const { return running_.count(id) != 0; }
  bool active() const { return !running_.empty(); }

  // The loop calls this once per frame with the clock's time.
  void tick(std::int64_t nowMs);

 private:
  struct Running {
    int durationMs;
    std::int64_t startMs = -1;  // set by the first tick
    std::function<void(double)> step;
    std::function<void()> done;
  };
  AnimationId nextId_ = 1;
  std::map<AnimationId, Running> running_;
};

// The animator of the running engine (a process-wide one before any engine exists), so that
// widgets can animate without being handed the engine.
Animator& animator();

namespace detail {
void useAnimator(Animator* animator);  // the engine's, while it lives
}

}  // namespace platform
