// The memory that bodies may hold together, without sockets.
#include "web/http/body.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "web/http/http_error.h"

using namespace std::chrono_literals;

namespace {

int status_of_check(const web::BodyBound& bound, bool read_ok) {
  try {
    bound.check(read_ok);
  } catch (const web::HttpError& e) {
    return e.status;
  }
  return 0;
}

}  // namespace

TEST(BodyBudget, ARequestWaitsForMemoryGivenBackAndGivesUpAfterItsWait) {
  web::BodyBudget budget(100);
  ASSERT_TRUE(budget.take(60, 0ms));
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(budget.take(60, 50ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
  // More than all of it is never had, however long one waits.
  EXPECT_FALSE(budget.take(101, 0ms));

  auto waiter = std::async(std::launch::async, [&] { return budget.take(60, 10s); });
  EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout);
  budget.give_back(60);
  EXPECT_TRUE(waiter.get());
  EXPECT_FALSE(budget.take(41, 0ms));
  EXPECT_TRUE(budget.take(40, 0ms));
}

TEST(BodyBound, HoldsMemoryUntilTheRequestEndsAndTellsWhyReadingStopped) {
  web::BodyBudget budget(4u << 20);
  {
    web::BodyBound bound(3u << 20, budget);
    EXPECT_TRUE(bound.hold_ahead(3u << 20));
    EXPECT_TRUE(bound.add(3u << 20));
    EXPECT_TRUE(bound.hold(3u << 20));  // within what was held ahead
    EXPECT_EQ(status_of_check(bound, true), 0);
    EXPECT_EQ(status_of_check(bound, false), 400);
    // Another request finds only what is left.
    web::BodyBound other(3u << 20, budget, 20ms);
    EXPECT_FALSE(other.hold_ahead(2u << 20));
    EXPECT_EQ(status_of_check(other, false), 503);
    EXPECT_FALSE(bound.add(1));
    EXPECT_EQ(status_of_check(bound, false), 413);
  }
  // Both ended: all of it is free again.
  EXPECT_TRUE(budget.take(4u << 20, 0ms));
}

TEST(BodyBound, ABodyThatNeedsMoreThanAllOfTheMemoryTakesAllAndIsReadAlone) {
  web::BodyBudget budget(4u << 20);
  {
    web::BodyBound big(web::MAX_BODY_BYTES, budget, 20ms);
    EXPECT_TRUE(big.hold_ahead(5 * web::MAX_BODY_BYTES));
    EXPECT_TRUE(big.hold(6 * web::MAX_BODY_BYTES));
    EXPECT_EQ(status_of_check(big, true), 0);
    EXPECT_FALSE(budget.take(1, 0ms));
  }
  EXPECT_TRUE(budget.take(4u << 20, 0ms));
}

TEST(BodyBound, ABodyOfUnknownLengthTakesItsMemoryInSteps) {
  web::BodyBudget budget(8u << 20);
  {
    web::BodyBound bound(web::MAX_BODY_BYTES, budget);
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(bound.hold(1000));
    // About a million bytes held: the first step, and no more.
    EXPECT_TRUE(budget.take(7u << 20, 0ms));
    EXPECT_FALSE(budget.take(1, 0ms));
    budget.give_back(7u << 20);
  }
  EXPECT_TRUE(budget.take(8u << 20, 0ms));
}
