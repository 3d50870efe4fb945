/*
 * Checks the limit on password hashes running at once, and the password check that counts them.
 * HashSlots is built with a number of slots and a queue length; a caller gets a slot, waits or is
 * refused, and SlotHold gives its slot back when it goes out of scope. The tests hold the slots
 * themselves and watch waiting(), so they know who is queued before they go on.
 */
#include "store/hash_slots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "store/passwords.h"

namespace {

void wait_until(const std::function<bool()>& done) {
  while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

TEST(HashSlots, BusySlotsQueueAFewAndRefuseTheRest) {
  store::HashSlots slots(2, 3);
  ASSERT_TRUE(slots.take(true));
  ASSERT_TRUE(slots.take(true));
  std::atomic<int> through{0};
  std::vector<std::thread> queued;
  for (int i = 0; i < 3; ++i)
    queued.emplace_back([&] {
      store::SlotHold hold(slots, true);
      EXPECT_TRUE(hold.held());
      ++through;
    });
  wait_until([&] { return slots.waiting() == 3; });
  EXPECT_FALSE(slots.take(true));  // the queue is full: refused at once
  EXPECT_EQ(through, 0);

  // A caller that may not be refused waits beyond the queue.
  std::thread patient([&] { store::SlotHold hold(slots, false); EXPECT_TRUE(hold.held()); ++through; });
  // Three queued and one patient make four, one beyond the queue length of 3.
  wait_until([&] { return slots.waiting() == 4; });

  // Two gives are enough for four waiters, since each SlotHold passes its slot on as its thread
  // ends. They must come before the joins, which would otherwise wait forever.
  slots.give();
  slots.give();
  for (auto& t : queued) t.join();
  patient.join();
  EXPECT_EQ(through, 4);
  EXPECT_TRUE(slots.take(true));
  EXPECT_TRUE(slots.take(true));
}

TEST(HashSlots, AheadCallersGoFirstAndTakeThePlaceOfOthersWhenTheQueueIsFull) {
  store::HashSlots slots(1, 2);
  ASSERT_TRUE(slots.take(true));
  std::vector<std::string> order;
  std::mutex m;
  auto caller = [&](const char* name, bool ahead) {
    return std::thread([&, name, ahead] {
      store::SlotHold hold(slots, true, ahead);
      std::lock_guard<std::mutex> lock(m);
      order.push_back(std::string(name) + (hold.held() ? "" : " refused"));
    });
  };
  // Waiting for the count after each start makes sure both are queued before the ahead caller
  // arrives.
  auto behind1 = caller("behind 1", false);
  wait_until([&] { return slots.waiting() == 1; });
  auto behind2 = caller("behind 2", false);
  wait_until([&] { return slots.waiting() == 2; });
  // The queue is full: an ahead caller takes a behind one's place.
  auto ahead = caller("ahead", true);
  // The displaced caller is the first to write its name, as the only slot is still taken. The two
  // left waiting are the ahead caller and one of the behind ones.
  wait_until([&] {
    std::lock_guard<std::mutex> lock(m);
    return order.size() == 1;
  });
  EXPECT_EQ(slots.waiting(), 2);
  EXPECT_FALSE(slots.take(true, false));  // not ahead: refused at once

  slots.give();
  behind1.join();
  behind2.join();
  ahead.join();
  ASSERT_EQ(order.size(), 3u);
  EXPECT_NE(order[0].find("refused"), std::string::npos) << order[0];
  EXPECT_EQ(order[1], "ahead");
  EXPECT_EQ(order[2].find("refused"), std::string::npos) << order[2];
}

// One hash runs even for an unknown user or a plain text password, so the time a log-in takes does
// not tell which names exist. The counter is a running total, hence the difference.
TEST(HashSlots, EveryLogInRunsOneHashWhateverIsStored) {
  std::string hash = store::hash_password("right");
  struct Case {
    const char* what;
    std::optional<std::string> stored;
    std::string given;
    store::PasswordCheck result;
  } cases[] = {
      {"no such user", std::nullopt, "right", store::PasswordCheck::mismatch},
      {"no such user, empty password", std::nullopt, "", store::PasswordCheck::mismatch},
      {"hash, right", hash, "right", store::PasswordCheck::match},
      {"hash, wrong", hash, "wrong", store::PasswordCheck::mismatch},
      {"hash, empty", hash, "", store::PasswordCheck::mismatch},
      {"plain text, right", std::string("counter 7"), "counter 7", store::PasswordCheck::match},
      {"plain text, wrong", std::string("counter 7"), "counter 8", store::PasswordCheck::mismatch},
  };
  for (const auto& c : cases) {
    long long before = store::hashes_run();
    EXPECT_EQ(store::check_password(c.stored, c.given), c.result) << c.what;
    EXPECT_EQ(store::hashes_run() - before, 1) << c.what;
  }
}
