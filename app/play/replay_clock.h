// When each point of a recorded drawing shows as it is played back to the guesser: at the
// drawer's own pace, but a pause (the drawer thinking, or choosing a colour) lasts at most a
// second, and the whole replay at most 20 seconds, a long drawing played faster throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace play {

inline constexpr double kReplayPauseMs = 1000, kReplayLongestMs = 20000;

class ReplayClock {
 public:
  // `times`: every point's time in the drawing, in drawing order, never going back.
  explicit ReplayClock(const std::vector<std::int64_t>& times);

  double durationMs() const { return at_.empty() ? 0 : at_.back(); }
  std::size_t pointCount() const { return at_.size(); }
  // How many points, from the first, show once `elapsedMs` of the replay have passed: the first
  // shows at once.
  std::size_t pointsAt(double elapsedMs) const;

 private:
  std::vector<double> at_;  // when each point shows, from the replay's start
};

}  // namespace play
