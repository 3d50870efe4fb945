// A task run once a moment after the last of a series of calls, on a thread
// of its own: the memory that large requests freed goes back to the system
// once the service has been quiet that long, as allocators that purge by
// decay do. Requests that follow one another reuse it meanwhile, its pages
// touched once rather than at every request.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class AfterQuiet {
 public:
  AfterQuiet(std::chrono::milliseconds quiet, std::function<void()> task);
  // A task not yet due is not run.
  ~AfterQuiet();
  AfterQuiet(const AfterQuiet&) = delete;
  AfterQuiet& operator=(const AfterQuiet&) = delete;

  // The task runs `quiet` after the last poke; pokes before it runs are one.
  // Cheap enough for every request: the thread is woken only by the first
  // poke after a run, and starts at the first poke of all.
  void poke();

 private:
  using Clock = std::chrono::steady_clock;
  void run();

  const std::chrono::milliseconds quiet_;
  const std::function<void()> task_;
  // The last poke, as the clock's count: set by every poke without a lock.
  std::atomic<Clock::rep> last_{0};
  // A run is due: while it is, pokes only set `last_`.
  std::atomic<bool> pending_{false};
  std::mutex m_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};
