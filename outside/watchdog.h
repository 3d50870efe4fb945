// Ends an outside call from another thread when its deadline passes: the
// library's time-outs count per read, so a peer that trickles its answer
// would hold the request thread for ever. One timer thread serves every
// call under way, so a call costs no thread of its own.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace web {

class Watchdog {
 public:
  // Watches `client` until finish() or `until`, whichever comes first.
  Watchdog(httplib::Client& client, std::chrono::steady_clock::time_point until);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // True once the deadline has passed and the client was stopped.
  bool fired() const { return fired_; }
  // Stops watching; afterwards the client is never stopped by this watchdog.
  // Returns true when the deadline passed before the call ended.
  bool finish();

 private:
  std::atomic<bool> fired_{false};
  std::chrono::steady_clock::time_point until_;
  uint64_t id_ = 0;  // 0 once finished
};

}  // namespace web
