// Slows down password guessing from one address: after a few failed log-ins
// in a minute, each further attempt from that address waits, longer and
// longer up to a limit, and the attempts of one address have their passwords
// checked one wait apart. Other addresses are not slowed, unless log-ins fail
// so often over all addresses (a guesser taking a new address for every few
// guesses) that the shop as a whole slows down: then the attempts of every
// address that has not logged in lately are checked one spacing apart.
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
  int shop_free_failures = 30;                   // failures over all addresses in the window
  std::chrono::milliseconds shop_spacing{2000};  // between checks while the shop is slowed
};

// Addresses that logged in lately are not slowed with the shop; the newest
// THROTTLE_KNOWN_ADDRESSES of the last THROTTLE_KNOWN_FOR are kept.
inline constexpr size_t THROTTLE_KNOWN_ADDRESSES = 32;
inline constexpr std::chrono::hours THROTTLE_KNOWN_FOR{24};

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
    bool ahead = true;                  // no recent failures: checked before those that have some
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
    bool ahead() const { return turn_.ahead; }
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
  bool known(const std::string& address, Clock::time_point now);

  std::function<Clock::time_point()> now_;
  mutable std::mutex m_;
  std::map<std::string, Record> records_;
  std::deque<Clock::time_point> shop_failures_;  // over all addresses, within the window
  Clock::time_point shop_next_check_{};
  bool shop_warned_ = false;
  std::map<std::string, Clock::time_point> known_;  // address -> its last log-in
};

}  // namespace web
