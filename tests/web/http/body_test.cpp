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
  auto first = budget.holder("a");
  auto second = budget.holder("a");
  ASSERT_TRUE(budget.take(first, 60, 0ms));
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(budget.take(second, 60, 50ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
  // More than all of it is never had, however long one waits.
  EXPECT_FALSE(budget.take(second, 101, 0ms));

  auto waiter = std::async(std::launch::async, [&] { return budget.take(second, 60, 10s); });
  EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout);
  budget.give_back(first);
  EXPECT_TRUE(waiter.get());
  auto third = budget.holder("b");
  EXPECT_FALSE(budget.take(third, 41, 0ms));
  EXPECT_TRUE(budget.take(third, 40, 0ms));
}

// Bodies that hold memory and all wait for more could never end: the oldest
// goes on, and the others follow once it has given its memory back.
TEST(BodyBudget, WhenEveryHolderWaitsTheOldestGoesOn) {
  web::BodyBudget budget(100);
  auto older = budget.holder("a");
  auto younger = budget.holder("a");
  ASSERT_TRUE(budget.take(older, 50, 0ms));
  ASSERT_TRUE(budget.take(younger, 50, 0ms));
  auto young = std::async(std::launch::async, [&] { return budget.take(younger, 10, 10s); });
  EXPECT_EQ(young.wait_for(50ms), std::future_status::timeout) << "the older one reads on";
  EXPECT_TRUE(budget.take(older, 10, 10s));
  EXPECT_EQ(young.wait_for(50ms), std::future_status::timeout);
  budget.give_back(older);
  EXPECT_TRUE(young.get());
}

// While another address waits, one that holds more than its share takes no
// more: what is given back goes to the one waiting.
TEST(BodyBudget, AnAddressPastItsShareTakesNoMoreWhileAnotherWaits) {
  web::BodyBudget budget(100);
  auto greedy = budget.holder("10.0.0.9");
  auto greedy_more = budget.holder("10.0.0.9");
  auto phone = budget.holder("10.0.0.2");
  ASSERT_TRUE(budget.take(greedy, 60, 0ms));
  auto waiting = std::async(std::launch::async, [&] { return budget.take(phone, 50, 10s); });
  EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
  // 30 is free, but 60 + 30 is past half of it.
  EXPECT_FALSE(budget.take(greedy_more, 30, 50ms));
  budget.give_back(greedy);
  EXPECT_TRUE(waiting.get());
  // Nobody waits now: it may take what is free.
  EXPECT_TRUE(budget.take(greedy_more, 50, 0ms));
}

TEST(BodyBound, HoldsMemoryUntilTheRequestEndsAndTellsWhyReadingStopped) {
  web::BodyBudget budget(4u << 20);
  {
    web::BodyBound bound(3u << 20, budget);
    EXPECT_TRUE(bound.add(3u << 20));
    EXPECT_TRUE(bound.hold(3u << 20));
    EXPECT_EQ(status_of_check(bound, true), 0);
    EXPECT_EQ(status_of_check(bound, false), 400);
    // Another request finds only what is left.
    web::BodyBound other(3u << 20, budget, "", 20ms);
    EXPECT_FALSE(other.hold(2u << 20));
    EXPECT_EQ(status_of_check(other, false), 503);
    EXPECT_FALSE(bound.add(1));
    EXPECT_EQ(status_of_check(bound, false), 413);
  }
  // Both ended: all of it is free again.
  auto after = budget.holder("");
  EXPECT_TRUE(budget.take(after, 4u << 20, 0ms));
}

TEST(BodyBound, ABodyThatNeedsMoreThanAllOfTheMemoryTakesAllAndIsReadAlone) {
  web::BodyBudget budget(4u << 20);
  auto other = budget.holder("");
  {
    web::BodyBound big(web::MAX_BODY_BYTES, budget, "", 20ms);
    EXPECT_TRUE(big.hold(5 * web::MAX_BODY_BYTES));
    EXPECT_TRUE(big.hold(web::MAX_BODY_BYTES));
    EXPECT_EQ(status_of_check(big, true), 0);
    EXPECT_FALSE(budget.take(other, 1, 0ms));
  }
  EXPECT_TRUE(budget.take(other, 4u << 20, 0ms));
}

// What a body declares it will send is never taken ahead: a byte at a time,
// it holds one step and no more.
TEST(BodyBound, ABodyTakesItsMemoryInStepsAsItArrives) {
  web::BodyBudget budget(8u << 20);
  auto other = budget.holder("");
  {
    web::BodyBound bound(web::MAX_BODY_BYTES, budget);
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(bound.hold(1000));
    // About a million bytes held: the first step, and no more.
    EXPECT_TRUE(budget.take(other, 7u << 20, 0ms));
    auto one = budget.holder("");
    EXPECT_FALSE(budget.take(one, 1, 0ms));
    budget.give_back(other);
  }
  EXPECT_TRUE(budget.take(other, 8u << 20, 0ms));
}
