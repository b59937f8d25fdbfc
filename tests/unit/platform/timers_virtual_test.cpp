/*
 * Checks timers, random numbers and animation steps without waiting for real time. The timers run
 * on a virtual clock that moves only when advanced, so callbacks fire during the call to advance()
 * and their order and times can be compared exactly. The animator is likewise given its times by
 * hand, and the random numbers are seeded.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/timers.h"

using platform::Timers;

TEST(TimersVirtual, AdvanceRunsDueTimersInDueOrderAtTheirOwnTime) {
  Timers timers(true);
  std::vector<std::string> log;
  auto note = [&](const char* what) {
    // The name is copied because the parameter is gone when the timer fires; the log and the
    // timers outlive the callbacks and are used by reference.
    return [&, what] { log.push_back(std::string(what) + "@" + std::to_string(timers.nowMs())); };
  };
  timers.after(300, note("c"));
  timers.after(100, note("a"));
  timers.after(100, note("b"));  // same due time: creation order
  timers.after(301, note("late"));
  // A timer due exactly at the target runs, one due 1 ms later does not. Each callback sees its
  // own due time as now, "a@100", and not the target of 300.
  timers.advance(300);
  EXPECT_EQ(log, (std::vector<std::string>{"a@100", "b@100", "c@300"}));
  EXPECT_EQ(timers.nowMs(), 300);
  timers.advance(1);
  EXPECT_EQ(log.back(), "late@301");
}

TEST(TimersVirtual, RepeatingTimerRunsItsCountThenStops) {
  struct Case {
    int count;
    int advanceMs;
    int expectedRuns;
  };
  // In 1000 ms a 100 ms timer could run 10 times: a count of 3 stops it early and forever lets it
  // use them all. In 250 ms a count of 5 gets only 2 runs and stays active.
  for (const Case& c : {Case{3, 1000, 3}, Case{Timers::forever, 1000, 10}, Case{5, 250, 2}}) {
    Timers timers(true);
    int runs = 0;
    const auto id = timers.every(
        100, [&] { ++runs; }, c.count);
    timers.advance(c.advanceMs);
    EXPECT_EQ(runs, c.expectedRuns) << "count " << c.count;
    EXPECT_EQ(timers.active(id), c.count == Timers::forever || c.expectedRuns < c.count);
  }
}

TEST(TimersVirtual, CancelInsideCallbacksAndTimersStartedByTimers) {
  Timers timers(true);
  std::vector<std::string> log;
  platform::TimerId second = 0;
  // Captures the id by reference, since second is assigned only after this callback has been made.
  timers.after(10, [&] {
    log.push_back("first");
    timers.cancel(second);  // due at the same moment, must not run
    timers.after(5, [&] { log.push_back("chained@" + std::to_string(timers.nowMs())); });
  });
  second = timers.after(10, [&] { log.push_back("second"); });
  platform::TimerId self = 0;
  self = timers.every(4, [&] {
    log.push_back("self");
    timers.cancel(self);
  });
  timers.advance(100);
  // The repeating timer fires at 4 and cancels itself. At 10 "first" cancels "second" and starts a
  // timer due at 10 + 5 = 15, which still runs within the same advance.
  EXPECT_EQ(log, (std::vector<std::string>{"self", "first", "chained@15"}));
}

TEST(TimersVirtual, SecondsClockFollowsVirtualTime) {
  Timers timers(true);
  const auto start = timers.nowSeconds();
  timers.advance(2999);
  // 2999 ms hold only two whole seconds; the fraction is dropped, not rounded.
  EXPECT_EQ(timers.nowSeconds(), start + 2);
  EXPECT_FALSE(timers.nextDue().has_value());
}

TEST(RandomNumbers, SameSeedSameSequenceWithinBounds) {
  platform::Random a, b;
  a.seed(42);
  b.seed(42);
  for (int i = 0; i < 200; ++i) {
    const int x = a.random(1, 6);
    ASSERT_EQ(x, b.random(1, 6));
    ASSERT_GE(x, 1);
    ASSERT_LE(x, 6);
  }
  a.seed(7);
  std::vector<int> seen(3);
  // The fixed seed gives the same 300 draws on each run, so the check below cannot fail by chance.
  for (int i = 0; i < 300; ++i) ++seen[a.random(0, 2)];
  for (int n : seen) EXPECT_GT(n, 0);  // every value in the range comes up
}

TEST(Animator, StepsReachExactlyOneThenDoneRuns) {
  platform::Animator animator;
  std::vector<double> steps;
  bool done = false;
  animator.start(
      100, [&](double p) { steps.push_back(p); }, [&] { done = true; });
  // Ticks fall at 1000, 1033, 1066, 1099 and 1132. The first sets the starting point and reports
  // 0; the last is 132 ms in, past the 100 ms length, and must report exactly 1 and not 1.32.
  for (int t = 0; t <= 132; t += 33) animator.tick(1000 + t);
  ASSERT_FALSE(steps.empty());
  EXPECT_DOUBLE_EQ(steps.front(), 0.0);
  EXPECT_DOUBLE_EQ(steps.back(), 1.0);
  EXPECT_TRUE(done);
  EXPECT_FALSE(animator.active());
}
