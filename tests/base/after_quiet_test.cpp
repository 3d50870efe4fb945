// The task that gives freed memory back once the service is quiet.
#include "base/after_quiet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Waits up to 5 s for the task to have run `n` times.
bool ran(const std::atomic<int>& runs, int n) {
  for (auto until = Clock::now() + 5s; Clock::now() < until; std::this_thread::sleep_for(5ms))
    if (runs >= n) return true;
  return runs >= n;
}

TEST(AfterQuiet, ASeriesOfPokesRunsTheTaskOnceAfterTheLast) {
  std::atomic<int> runs{0};
  Clock::time_point ran_at{};
  AfterQuiet after{100ms, [&] {
                     ran_at = Clock::now();
                     ++runs;
                   }};
  Clock::time_point last{};
  for (int i = 0; i < 5; ++i) {
    last = Clock::now();
    after.poke();
    std::this_thread::sleep_for(30ms);
  }
  ASSERT_TRUE(ran(runs, 1));
  EXPECT_GE(ran_at - last, 100ms);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(runs, 1);
  // A poke after the run starts the next series.
  after.poke();
  ASSERT_TRUE(ran(runs, 2));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(runs, 2);
}

TEST(AfterQuiet, ATaskNotYetDueIsNotRunAtTheEnd) {
  std::atomic<int> runs{0};
  {
    AfterQuiet after{10s, [&] { ++runs; }};
    after.poke();
  }
  EXPECT_EQ(runs, 0);
  // Never poked: no thread to end.
  AfterQuiet idle{10s, [&] { ++runs; }};
}

}  // namespace
