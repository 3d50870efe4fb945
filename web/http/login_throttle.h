// Slows down password guessing from one address: after a few failed log-ins
// in a minute, each further attempt from that address waits, longer and
// longer up to a limit, and the attempts of one address have their passwords
// checked one wait apart. Other addresses are not slowed.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace web {

struct ThrottleLimits {
  int free_failures = 5;                                   // failures in the window before waits begin
  std::chrono::milliseconds window{std::chrono::minutes(1)};
  std::chrono::milliseconds first_wait{250};               // doubles with each further failure
  std::chrono::milliseconds max_wait{4000};
};

// Addresses remembered at once; quiet ones are forgotten first.
inline constexpr size_t THROTTLE_MAX_ADDRESSES = 1024;

class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  explicit LoginThrottle(std::function<Clock::time_point()> now = Clock::now) : now_(std::move(now)) {}

  // Read at each attempt; change only before serving (tests shorten it).
  ThrottleLimits limits;

  struct Turn {
    std::chrono::milliseconds wait{0};  // to sleep before answering
    bool check = true;                  // false: answer the failure page without checking
  };
  // A log-in from `address` begins; every begin() needs its end().
  Turn begin(const std::string& address);
  void end(const std::string& address, bool succeeded);
  // Addresses remembered now.
  size_t remembered() const;

  // One attempt for a handler: begins, sleeps its wait, ends as a failure
  // unless succeeded() was called.
  class Attempt {
   public:
    Attempt(LoginThrottle& throttle, std::string address);
    ~Attempt();
    Attempt(const Attempt&) = delete;
    Attempt& operator=(const Attempt&) = delete;
    bool may_check() const { return turn_.check; }
    void succeeded() { ok_ = true; }

   private:
    LoginThrottle& throttle_;
    std::string address_;
    Turn turn_;
    bool ok_ = false;
  };

 private:
  struct Record {
    std::deque<Clock::time_point> failures;  // within the window, oldest first
    int in_flight = 0;
    Clock::time_point next_check{};
    bool warned = false;
  };
  void forget_quiet(Clock::time_point now);
  void prune(Record& r, Clock::time_point now) const;

  std::function<Clock::time_point()> now_;
  mutable std::mutex m_;
  std::map<std::string, Record> records_;
};

}  // namespace web
