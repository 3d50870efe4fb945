// The throttle's decisions on a clock of the test's own.
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "web/http/login_throttle.h"

using namespace std::chrono_literals;
using web::LoginThrottle;

namespace {

// The clock reads now, so time moves only when a test moves it and no test really waits. now is
// declared before throttle, so it has its value by the time the throttle is built. Each test gets
// a fresh fixture and starts with no failures.
struct Throttle : ::testing::Test {
  LoginThrottle::Clock::time_point now{std::chrono::hours(1)};
  LoginThrottle throttle{[this] { return now; }};

  // One attempt that fails; its turn.
  LoginThrottle::Turn fail(const std::string& address = "10.0.0.7") {
    // Each begin is paired with an end. The clock moves on by the wait in between, as it would if
    // the attempt had really been held back.
    auto turn = throttle.begin(address);
    now += turn.wait;
    throttle.end(address, false);
    return turn;
  }
};

}  // namespace

TEST_F(Throttle, WaitsGrowAfterFiveFailuresUpToTheLimit) {
  // Five failures are free, then the wait doubles from 250 ms until it stays at 4000 ms. The whole
  // run takes under 12 seconds, so no failure grows old on the way.
  std::chrono::milliseconds expected[] = {0ms, 0ms, 0ms, 0ms, 0ms, 250ms, 500ms, 1000ms, 2000ms, 4000ms, 4000ms};
  for (auto wait : expected) {
    auto turn = fail();
    EXPECT_EQ(turn.wait, wait);
    EXPECT_TRUE(turn.check);
    now += 10ms;
  }
  // Another address is not slowed.
  EXPECT_EQ(throttle.begin("10.0.0.8").wait, 0ms);
  throttle.end("10.0.0.8", false);
}

TEST_F(Throttle, FailuresOlderThanAMinuteAreForgiven) {
  for (int i = 0; i < 5; ++i) fail();
  now += 59s;
  // This sixth failure ends 59.25 s after the first five. The next comes 61 s later, when even
  // this one is over a minute old, so the count starts anew.
  EXPECT_EQ(fail().wait, 250ms);
  now += 61s;
  EXPECT_EQ(fail().wait, 0ms);
}

TEST_F(Throttle, ASuccessClearsTheAddress) {
  for (int i = 0; i < 7; ++i) fail();
  auto turn = throttle.begin("10.0.0.7");
  EXPECT_GT(turn.wait, 0ms);
  now += turn.wait;
  throttle.end("10.0.0.7", true);
  EXPECT_EQ(fail().wait, 0ms);
}

TEST_F(Throttle, ABurstSentAtOnceIsCheckedOneWaitApart) {
  // 20 attempts at the same moment, none answered yet.
  std::vector<LoginThrottle::Turn> turns;
  // Attempts not yet ended count like failures, and their waits add up: 250, 250 + 500 = 750, then
  // 1750 and 3750 ms. The next would be 7750, beyond the limit of 4000, so the remaining 11 are
  // refused unchecked.
  for (int i = 0; i < 20; ++i) turns.push_back(throttle.begin("10.0.0.7"));
  int checked_at_once = 0, checked_later = 0;
  std::vector<std::chrono::milliseconds> later_slots;
  for (const auto& t : turns) {
    EXPECT_LE(t.wait, throttle.limits.max_wait);
    if (!t.check) EXPECT_EQ(t.wait, throttle.limits.max_wait);  // refused, after the longest wait
    else if (t.wait == 0ms) ++checked_at_once;
    else later_slots.push_back(t.wait);
  }
  checked_later = static_cast<int>(later_slots.size());
  EXPECT_EQ(checked_at_once, 5);
  // The later checks are spread over the longest wait, each after the other.
  EXPECT_EQ(later_slots, (std::vector<std::chrono::milliseconds>{250ms, 750ms, 1750ms, 3750ms}));
  EXPECT_EQ(checked_later, 4);
  for (int i = 0; i < 20; ++i) throttle.end("10.0.0.7", false);
}

TEST_F(Throttle, OneWarningPerBurst) {
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(100);
  auto previous = spdlog::default_logger();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", sink));
  for (int i = 0; i < 12; ++i) fail();
  now += 2min;
  for (int i = 0; i < 7; ++i) fail();
  // The default logger is shared by the whole process, so it is put back before the first
  // assertion that could leave the test.
  spdlog::set_default_logger(previous);
  auto lines = sink->last_formatted();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("10.0.0.7"), std::string::npos);
}

TEST_F(Throttle, ManyAddressesAreForgottenOnceQuiet) {
  throttle.limits.shop_free_failures = 1 << 20;  // the shop's slow-down has a test of its own
  for (size_t i = 0; i < 3 * web::THROTTLE_MAX_ADDRESSES; ++i) {
    std::string address = "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250);
    throttle.end(address, false);  // no begin: ignored
    auto turn = throttle.begin(address);
    throttle.end(address, false);
    EXPECT_EQ(turn.wait, 0ms);
    now += 100ms;
  }
  EXPECT_LE(throttle.remembered(), web::THROTTLE_MAX_ADDRESSES);
  // Still slowed: the address of the last minute's five failures.
  for (int i = 0; i < 5; ++i) fail("10.9.9.9");
  EXPECT_EQ(fail("10.9.9.9").wait, 250ms);
}

TEST_F(Throttle, FailuresSpreadOverManyAddressesSlowTheShopButNotAnAddressThatLoggedIn) {
  throttle.limits.shop_free_failures = 10;
  throttle.limits.shop_spacing = 1000ms;
  throttle.limits.max_wait = 2500ms;
  auto owner = throttle.begin("10.0.0.1");
  EXPECT_TRUE(owner.ahead);
  throttle.end("10.0.0.1", true);
  // One guess from each of many addresses: none is slowed on its own.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(fail("10.2.0." + std::to_string(i)).wait, 0ms);

  // A new address now waits its turn behind the shop's other new ones, one
  // spacing apart, and is answered without a check once that is too far ahead.
  struct Case {
    const char* address;
    std::chrono::milliseconds wait;
    bool check;
  } cases[] = {{"10.3.0.1", 1000ms, true}, {"10.3.0.2", 2000ms, true}, {"10.3.0.3", 2500ms, false}};
  for (const auto& c : cases) {
    auto turn = throttle.begin(c.address);
    EXPECT_EQ(turn.wait, c.wait) << c.address;
    EXPECT_EQ(turn.check, c.check) << c.address;
    EXPECT_FALSE(turn.ahead) << c.address;
  }
  auto again = throttle.begin("10.0.0.1");
  EXPECT_EQ(again.wait, 0ms);
  EXPECT_TRUE(again.check);
  EXPECT_TRUE(again.ahead);
  throttle.end("10.0.0.1", true);
  for (const auto& c : cases) throttle.end(c.address, false);

  // A minute without failures ends it.
  now += 61s;
  auto later = throttle.begin("10.3.0.9");
  EXPECT_EQ(later.wait, 0ms);
  EXPECT_TRUE(later.ahead);
  throttle.end("10.3.0.9", false);
}
