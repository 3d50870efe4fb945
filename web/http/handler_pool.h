// The threads that run the handlers of complete requests, in the order they
// were handed over: `threads` of them, and more, up to `most`, while some
// wait for a client (a large body still arriving), so that such waits
// never take the threads of other requests. A thread beyond `threads` that
// do not wait ends once it has found no work for `idle`, so that the pool
// shrinks back after a burst.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace web {

class HandlerPool {
 public:
  HandlerPool(size_t threads, size_t most, std::chrono::milliseconds idle);
  ~HandlerPool() { stop(); }
  HandlerPool(const HandlerPool&) = delete;
  HandlerPool& operator=(const HandlerPool&) = delete;

  void post(std::function<void()> job);
  // Runs what was handed over, then ends the threads.
  void stop();
  // How many threads there are now.
  size_t threads();

  // The pool whose thread calls, or none.
  static HandlerPool* current();

  // For as long as a handler waits for its client (or its turn).
  class Waiting {
   public:
    explicit Waiting(HandlerPool& pool);
    ~Waiting();
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

   private:
    HandlerPool& pool_;
  };

 private:
  void work();
  const size_t threads_wanted_;
  const size_t most_;
  const std::chrono::milliseconds idle_;
  std::mutex m_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  size_t waiting_ = 0;
  std::vector<std::thread> threads_;
  // The thread that ended last for want of work, joined by the next one
  // that ends (or by stop()).
  std::thread ended_;
};

}  // namespace web
