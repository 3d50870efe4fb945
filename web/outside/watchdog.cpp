#include "web/outside/watchdog.h"

#include "web/outside/sigpipe.h"

namespace web {

// stop() shuts the socket down under the client's own lock, which wakes the
// blocked read.
Watchdog::Watchdog(httplib::Client& client, std::chrono::steady_clock::time_point until)
    : thread_([this, &client, until] {
        SigpipeBlock quiet;  // stop() may close the TLS session
        std::unique_lock<std::mutex> lock(m_);
        if (cv_.wait_until(lock, until, [this] { return done_; })) return;
        fired_ = true;
        lock.unlock();
        client.stop();
      }) {}

Watchdog::~Watchdog() {
  finish();
}

bool Watchdog::finish() {
  {
    std::lock_guard<std::mutex> lock(m_);
    done_ = true;
  }
  cv_.notify_one();
  if (thread_.joinable()) thread_.join();
  return fired_;
}

}  // namespace web
