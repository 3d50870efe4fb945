#include "base/after_quiet.h"

#include <utility>

AfterQuiet::AfterQuiet(std::chrono::milliseconds quiet, std::function<void()> task)
    : quiet_(quiet), task_(std::move(task)) {}

AfterQuiet::~AfterQuiet() {
  {
    std::lock_guard lock(m_);
    stop_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void AfterQuiet::poke() {
  last_ = Clock::now().time_since_epoch().count();
  if (pending_) return;
  std::lock_guard lock(m_);
  if (pending_.exchange(true)) return;
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  wake_.notify_one();
}

void AfterQuiet::run() {
  std::unique_lock lock(m_);
  auto due = [&] { return Clock::time_point(Clock::duration(last_)) + quiet_; };
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || pending_; });
    // Later pokes only move the moment on; it is looked at again when due.
    while (!stop_ && Clock::now() < due()) wake_.wait_until(lock, due());
    if (stop_) return;
    pending_ = false;
    // A poke that came meanwhile saw the run still due and left it to this
    // thread: it is either seen here, or it saw `pending_` cleared and made
    // the next run due itself.
    if (Clock::now() < due()) {
      pending_ = true;
      continue;
    }
    lock.unlock();
    task_();
    lock.lock();
  }
}
