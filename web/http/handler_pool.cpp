#include "web/http/handler_pool.h"

namespace web {

namespace {
thread_local HandlerPool* running_pool = nullptr;
}  // namespace

HandlerPool* HandlerPool::current() { return running_pool; }

HandlerPool::HandlerPool(size_t threads, size_t most) : threads_wanted_(threads), most_(most) {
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
  {
    std::lock_guard<std::mutex> lock(m_);
    stopping_ = true;
    threads.swap(threads_);
  }
  posted_.notify_all();
  for (auto& t : threads) t.join();
}

HandlerPool::Waiting::Waiting(HandlerPool& pool) : pool_(pool) {
  std::lock_guard<std::mutex> lock(pool_.m_);
  ++pool_.waiting_;
  // Threads once added stay: there are never more than `most`.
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
      posted_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace web
