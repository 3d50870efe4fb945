/*
 * Runs posted jobs on threads that grow in number while handlers wait and shrink when idle. One
 * mutex guards the queue, the thread list and the waiting count, and is released while a job runs.
 * A thread cannot join itself, so one that ends for want of work leaves its handle in ended_ for a
 * later joiner.
 */
#include "web/http/handler_pool.h"

#include <algorithm>

namespace web {

namespace {
thread_local HandlerPool* running_pool = nullptr;
}  // namespace

HandlerPool* HandlerPool::current() { return running_pool; }

HandlerPool::HandlerPool(size_t threads, size_t most, std::chrono::milliseconds idle)
    : threads_wanted_(threads), most_(most), idle_(idle) {
  std::lock_guard<std::mutex> lock(m_);
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

void HandlerPool::post(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(m_);
    jobs_.push_back(std::move(job));
  }
  posted_.notify_one();
}

void HandlerPool::stop() {
  std::vector<std::thread> threads;
  std::thread ended;
  {
    std::lock_guard<std::mutex> lock(m_);
    stopping_ = true;
    // The list is taken out so that the joins run without the lock, which the threads need to
    // empty the queue.
    threads.swap(threads_);
    ended.swap(ended_);
  }
  posted_.notify_all();
  for (auto& t : threads) t.join();
  if (ended.joinable()) ended.join();
}

size_t HandlerPool::threads() {
  std::lock_guard<std::mutex> lock(m_);
  return threads_.size();
}

HandlerPool::Waiting::Waiting(HandlerPool& pool) : pool_(pool) {
  std::lock_guard<std::mutex> lock(pool_.m_);
  ++pool_.waiting_;
  // With 8 wanted and 8 running, the first wait leaves 7 free and starts a ninth if most_ allows.
  if (!pool_.stopping_ && pool_.threads_.size() - pool_.waiting_ < pool_.threads_wanted_ &&
      pool_.threads_.size() < pool_.most_)
    pool_.threads_.emplace_back([p = &pool_] { p->work(); });
}

HandlerPool::Waiting::~Waiting() {
  std::lock_guard<std::mutex> lock(pool_.m_);
  --pool_.waiting_;
}

void HandlerPool::work() {
  running_pool = this;
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(m_);
      if (!posted_.wait_for(lock, idle_, [&] { return stopping_ || !jobs_.empty(); })) {
        // No work for a while: a thread beyond those wanted free ends.
        if (threads_.size() - waiting_ <= threads_wanted_) continue;
        // The wait timed out with stopping_ false, so stop() has not taken the list and this
        // thread is still in it.
        auto self = std::find_if(threads_.begin(), threads_.end(),
                                 [](const std::thread& t) { return t.get_id() == std::this_thread::get_id(); });
        std::swap(*self, threads_.back());
        std::thread previous = std::move(ended_);
        ended_ = std::move(threads_.back());
        threads_.pop_back();
        lock.unlock();
        if (previous.joinable()) previous.join();
        return;
      }
      // An empty queue here means stopping_ is set; jobs still queued are run first.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace web
