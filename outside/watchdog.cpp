#include "outside/watchdog.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "outside/sigpipe.h"

namespace web {

namespace {

// The deadlines of all calls under way, earliest first, and the one thread
// that waits for them. An expiry runs under the timer's lock, so that once
// cancel() returns it is not running and never will.
class Timer {
 public:
  uint64_t add(std::chrono::steady_clock::time_point until, std::function<void()> expire) {
    std::lock_guard<std::mutex> lock(m_);
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    uint64_t id = ++last_id_;
    entries_.emplace(std::make_pair(until, id), std::move(expire));
    cv_.notify_one();
    return id;
  }

  void cancel(uint64_t id, std::chrono::steady_clock::time_point until) {
    std::lock_guard<std::mutex> lock(m_);
    entries_.erase(std::make_pair(until, id));
  }

  ~Timer() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    cv_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

 private:
  using Key = std::pair<std::chrono::steady_clock::time_point, uint64_t>;
  std::mutex m_;
  std::condition_variable cv_;
  std::map<Key, std::function<void()>> entries_;
  uint64_t last_id_ = 0;
  bool stop_ = false;
  std::thread thread_;

  void run() {
    SigpipeBlock quiet;  // stopping a client may close its TLS session
    std::unique_lock<std::mutex> lock(m_);
    while (!stop_) {
      if (entries_.empty()) {
        cv_.wait(lock);
        continue;
      }
      auto first = entries_.begin();
      // A copy: the entry may be cancelled while this thread waits.
      const auto due = first->first.first;
      if (due > std::chrono::steady_clock::now()) {
        cv_.wait_until(lock, due);
        continue;
      }
      std::function<void()> expire = std::move(first->second);
      entries_.erase(first);
      expire();
    }
  }
};

Timer& timer() {
  static Timer t;
  return t;
}

}  // namespace

// stop() shuts the socket down under the client's own lock, which wakes the
// blocked read.
Watchdog::Watchdog(httplib::Client& client, std::chrono::steady_clock::time_point until)
    : until_(until), id_(timer().add(until, [this, &client] {
        fired_ = true;
        client.stop();
      })) {}

Watchdog::~Watchdog() { finish(); }

bool Watchdog::finish() {
  if (id_ != 0) timer().cancel(id_, until_);
  id_ = 0;
  return fired_;
}

}  // namespace web
