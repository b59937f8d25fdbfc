/*
 * Picks a few questions at random by sorting indices on random keys, then copying the winners; the
 * input list stays as it was.
 */
#include "play/celebrities.h"

#include <algorithm>
#include <utility>

namespace play {

std::vector<api::Question> drawChoices(const std::vector<api::Question>& questions,
                                       platform::Random& random, std::size_t count) {
  std::vector<std::pair<double, std::size_t>> keyed;
  keyed.reserve(questions.size());
  for (std::size_t i = 0; i < questions.size(); ++i) keyed.emplace_back(random.random(), i);
  // Only the keys are compared, so equal keys keep the questions' given order.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<api::Question> chosen;
  for (std::size_t i = 0; i < keyed.size() && chosen.size() < count; ++i)
    chosen.push_back(questions[keyed[i].second]);
  return chosen;
}

}  // namespace play
