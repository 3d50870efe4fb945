// The handler threads: a burst of waiting handlers grows the pool, which
// shrinks back once the burst has passed.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "web/http/handler_pool.h"

using namespace std::chrono_literals;
using web::HandlerPool;

namespace {

constexpr size_t BASE = 2;
constexpr size_t MOST = 8;
constexpr auto IDLE = 100ms;
// Far beyond what any step here takes.
constexpr auto PATIENCE = 20s;

// Handlers that wait (as for a slow client) until let go, and plain ones.
struct Handlers {
  std::mutex m;
  std::condition_variable changed;
  bool let_go = false;
  size_t waiting = 0;
  size_t plain_done = 0;

  void wait_for_client() {
    HandlerPool::Waiting waiting_here(*HandlerPool::current());
    std::unique_lock<std::mutex> lock(m);
    ++waiting;
    changed.notify_all();
    changed.wait(lock, [&] { return let_go; });
    --waiting;
    changed.notify_all();
  }
  void plain() {
    std::lock_guard<std::mutex> lock(m);
    ++plain_done;
    changed.notify_all();
  }
  template <class Condition>
  bool until(Condition done) {
    std::unique_lock<std::mutex> lock(m);
    return changed.wait_for(lock, PATIENCE, done);
  }
};

bool shrinks_to(HandlerPool& pool, size_t threads) {
  for (auto end = std::chrono::steady_clock::now() + PATIENCE; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(10ms))
    if (pool.threads() == threads) return true;
  return false;
}

}  // namespace

TEST(HandlerPool, ConcurrentWaitsGrowThePoolWhichShrinksBackToItsBaseAndServesOn) {
  HandlerPool pool(BASE, MOST, IDLE);
  Handlers h;
  // Twice: threads that ended for want of work are replaced as the next
  // burst comes.
  for (int burst = 0; burst < 2; ++burst) {
    SCOPED_TRACE(burst);
    {
      std::lock_guard<std::mutex> lock(h.m);
      h.let_go = false;
      h.plain_done = 0;
    }
    for (size_t i = 0; i < MOST - BASE; ++i) pool.post([&] { h.wait_for_client(); });
    ASSERT_TRUE(h.until([&] { return h.waiting == MOST - BASE; }));
    EXPECT_EQ(pool.threads(), MOST);

    // Long past the idle time the waits still have BASE threads beside
    // them: other work is served while they wait.
    std::this_thread::sleep_for(3 * IDLE);
    EXPECT_EQ(pool.threads(), MOST);
    for (size_t i = 0; i < 2 * BASE; ++i) pool.post([&] { h.plain(); });
    ASSERT_TRUE(h.until([&] { return h.plain_done == 2 * BASE; }));

    {
      std::lock_guard<std::mutex> lock(h.m);
      h.let_go = true;
    }
    h.changed.notify_all();
    ASSERT_TRUE(h.until([&] { return h.waiting == 0; }));
    EXPECT_TRUE(shrinks_to(pool, BASE)) << pool.threads() << " threads";

    // Served on by the threads that stayed.
    for (int i = 0; i < 20; ++i) pool.post([&] { h.plain(); });
    ASSERT_TRUE(h.until([&] { return h.plain_done == 2 * BASE + 20; }));
    EXPECT_EQ(pool.threads(), BASE);
  }
}

TEST(HandlerPool, ConcurrentStopWhileAddedThreadsEndRunsWhatWasPostedAndJoinsThemAll) {
  Handlers h;
  {
    HandlerPool pool(BASE, MOST, 1ms);
    for (size_t i = 0; i < MOST - BASE; ++i) pool.post([&] { h.wait_for_client(); });
    ASSERT_TRUE(h.until([&] { return h.waiting == MOST - BASE; }));
    {
      std::lock_guard<std::mutex> lock(h.m);
      h.let_go = true;
    }
    h.changed.notify_all();
    for (int i = 0; i < 50; ++i) pool.post([&] { h.plain(); });
    pool.stop();
    EXPECT_EQ(pool.threads(), 0u);
  }
  EXPECT_EQ(h.plain_done, 50u);
  EXPECT_EQ(h.waiting, 0u);
}
