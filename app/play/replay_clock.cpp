/*
 * Turns the recorded times into sorted show times once, so that each later lookup is a binary
 * search.
 */
#include "play/replay_clock.h"

#include <algorithm>

namespace play {

ReplayClock::ReplayClock(const std::vector<std::int64_t>& times) {
  at_.reserve(times.size());
  double at = 0;
  for (std::size_t i = 0; i < times.size(); ++i) {
    // Times 0, 400, 5400 become 0, 400, 1400. A backward step adds 0, keeping the list sorted for
    // upper_bound.
    if (i > 0) at += std::clamp(static_cast<double>(times[i] - times[i - 1]), 0.0, kReplayPauseMs);
    at_.push_back(at);
  }
  if (at > kReplayLongestMs)
    for (double& t : at_) t *= kReplayLongestMs / at;
}

std::size_t ReplayClock::pointsAt(double elapsedMs) const {
  return static_cast<std::size_t>(std::upper_bound(at_.begin(), at_.end(), elapsedMs) -
                                  at_.begin());
}

}  // namespace play
