// The store quota's decisions on a clock of the test's own.
#include "web/http/store_quota.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using web::StoreQuota;

// The clock is a variable the steps push forward. "a" takes 600 at minute 0 and 400 at minute 10,
// filling 1000; at minute 60 the 600 has lapsed, so 600 fits again beside the 400. A refused take
// must use up nothing, or that sum would fail.
TEST(StoreQuota, AnAddressStoresWithinItsHourAndGetsBackWhatItsFailuresTook) {
  StoreQuota::Clock::time_point now{std::chrono::hours(5)};
  StoreQuota quota{[&] { return now; }};
  struct Step {
    const char* what;
    const char* address;
    std::uintmax_t bytes;
    bool taken;
    std::chrono::minutes later{0};
  } steps[] = {
      {"first", "a", 600, true},
      {"to the limit", "a", 400, true, 10min},
      {"one byte more", "a", 1, false},
      {"another address", "b", 1000, true},
      {"larger than the limit", "c", 1001, false},
      {"the first has left the hour", "a", 600, true, 50min},
      {"but not the second", "a", 1, false},
  };
  for (const auto& s : steps) {
    now += s.later;
    EXPECT_EQ(quota.take(s.address, s.bytes, 1000), s.taken) << s.what;
  }
  quota.give_back("a", 600);
  EXPECT_TRUE(quota.take("a", 600, 1000));
  EXPECT_TRUE(quota.take("a", 1ull << 40, 0)) << "0: no limit";
}

TEST(StoreQuota, ManyAddressesAreForgottenOnceTheirHourIsOver) {
  StoreQuota::Clock::time_point now{std::chrono::hours(5)};
  StoreQuota quota{[&] { return now; }};
  // Splitting i by 250 gives every round a different address, and two seconds between rounds let
  // early ones age out while later ones arrive, so the full table must keep making room.
  for (size_t i = 0; i < 3 * web::STORE_QUOTA_MAX_ADDRESSES; ++i) {
    ASSERT_TRUE(quota.take("10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250), 10, 1000));
    now += 2s;
  }
  // Still counted: an address of the last hour with its whole share used.
  ASSERT_TRUE(quota.take("10.9.9.9", 1000, 1000));
  EXPECT_FALSE(quota.take("10.9.9.9", 1, 1000));
}
