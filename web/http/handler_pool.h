// A fixed number of threads that run the handlers of complete requests, in
// the order they were handed over.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace web {

class HandlerPool {
 public:
  explicit HandlerPool(size_t threads);
  ~HandlerPool() { stop(); }
  HandlerPool(const HandlerPool&) = delete;
  HandlerPool& operator=(const HandlerPool&) = delete;

  void post(std::function<void()> job);
  // Runs what was handed over, then ends the threads.
  void stop();

 private:
  void work();
  std::mutex m_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace web
