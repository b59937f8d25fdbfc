// The celebrities offered for a drawing: a random key each, ascending, at most three.
#include "play/celebrities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace {

// Ids count from 1, so questions(2) has ids "1" and "2"; 0 gives an empty list.
std::vector<api::Question> questions(int n) {
  std::vector<api::Question> out;
  for (int i = 1; i <= n; ++i) out.push_back({std::to_string(i), "Name " + std::to_string(i)});
  return out;
}

std::vector<std::string> ids(const std::vector<api::Question>& chosen) {
  std::vector<std::string> out;
  for (const auto& q : chosen) out.push_back(q.id);
  return out;
}

TEST(Celebrities, TheThreeLowestKeysComeFirstInKeyOrder) {
  const auto all = questions(6);
  // Two generators with one seed yield the same numbers, so the test can work out the keys in
  // advance. This relies on drawChoices drawing one number per question, in list order.
  platform::Random keys, random;
  keys.seed(7);
  random.seed(7);
  std::vector<double> key(all.size());
  for (double& k : key) k = keys.random();
  std::vector<std::size_t> order(all.size());
  std::iota(order.begin(), order.end(), 0);
  // Sorts positions, not keys, to keep the link to the questions: keys 0.9, 0.2, 0.5 give the
  // order 1, 2, 0.
  std::sort(order.begin(), order.end(), [&](auto a, auto b) { return key[a] < key[b]; });

  const auto chosen = play::drawChoices(all, random);
  // Stops here on a wrong size, as the loop indexes three entries.
  ASSERT_EQ(chosen.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(chosen[i].id, all[order[i]].id);
}

TEST(Celebrities, FewerThanThreeQuestionsGiveAllOfThemOnce) {
  platform::Random random;
  for (int n : {0, 1, 2, 3}) {
    auto chosen = ids(play::drawChoices(questions(n), random));
    // The draw order is random, so both sides are compared in id order.
    std::sort(chosen.begin(), chosen.end());
    EXPECT_EQ(chosen, ids(questions(n))) << n;
  }
}

TEST(Celebrities, EachDrawIsIndependent) {
  platform::Random random;
  // The fixed seed makes the outcome repeatable; the second draw continues the same sequence.
  random.seed(11);
  const auto all = questions(30);
  const auto first = ids(play::drawChoices(all, random));
  const auto second = ids(play::drawChoices(all, random));
  EXPECT_NE(first, second);
}

}  // namespace
