// Ends an outside call from another thread when its deadline passes: the
// library's time-outs count per read, so a peer that trickles its answer
// would hold the request thread for ever.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace web {

class Watchdog {
 public:
  // Watches `client` until finish() or `until`, whichever comes first.
  Watchdog(httplib::Client& client, std::chrono::steady_clock::time_point until);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Returns true when the deadline passed before the call ended.
  bool finish();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  bool fired_ = false;
  std::thread thread_;
};

}  // namespace web
