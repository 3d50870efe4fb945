/*
 * Checks how password hashing is rationed and that a login costs the same whatever is stored. The
 * first test fills both slots, lines up threads behind them and then frees the slots to let them
 * through. The second counts the hashes run around each password check.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "store/hash_slots.h"
#include "store/passwords.h"

namespace {

// Polls without a time limit: a condition that never comes true hangs the test instead of failing
// it.
void wait_until(const std::function<bool()>& done) {
  while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

TEST(HashSlots, BusySlotsQueueAFewAndRefuseTheRest) {
  // Two slots and a queue of three: the two takes below fill the slots, so the three threads after
  // them have to wait.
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
  wait_until([&] { return slots.waiting() == 4; });

  // Gives back the two slots this thread took. The four waiters pass through them in turn, as each
  // SlotHold frees its slot when it goes out of scope.
  slots.give();
  slots.give();
  for (auto& t : queued) t.join();
  patient.join();
  EXPECT_EQ(through, 4);
  EXPECT_TRUE(slots.take(true));
  EXPECT_TRUE(slots.take(true));
}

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
    // The counter runs on across cases, so only the difference around one check counts.
    long long before = store::hashes_run();
    EXPECT_EQ(store::check_password(c.stored, c.given), c.result) << c.what;
    EXPECT_EQ(store::hashes_run() - before, 1) << c.what;
  }
}
