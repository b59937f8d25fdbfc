// The celebrities offered for a drawing turn: a few of the topic's questions, in a fresh random
// order every time, so a refresh may offer some of the same names again.
#pragma once

#include <cstddef>
#include <vector>

#include "api/records.h"
#include "platform/timers.h"

namespace play {

inline constexpr std::size_t kChoices = 3;

// Every question gets a key drawn uniformly from [0, 1); the questions are taken in ascending key
// order and the first `count` kept. A topic with fewer questions gives all of them.
std::vector<api::Question> drawChoices(const std::vector<api::Question>& questions,
                                       platform::Random& random, std::size_t count = kChoices);

}  // namespace play
