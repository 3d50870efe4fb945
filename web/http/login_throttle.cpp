/*
 * Gives each log-in attempt a time for its password check, or refuses the check. begin() counts an
 * address's recent failures and running attempts and reserves the time; end() must follow with the
 * same address, to lower the running count and record the outcome. Attempt ties both to a
 * handler's scope and sleeps between them, without holding the mutex that guards the shared
 * records.
 */
#include "web/http/login_throttle.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "web/http/handler_pool.h"

namespace web {

using std::chrono::milliseconds;
using namespace std::chrono_literals;

void LoginThrottle::prune(Record& r, Clock::time_point now) const {
  while (!r.failures.empty() && now - r.failures.front() >= limits.window) r.failures.pop_front();
}

void LoginThrottle::forget_quiet(Clock::time_point now) {
  for (auto it = records_.begin(); it != records_.end();) {
    prune(it->second, now);
    // A record with attempts still running stays, because their end() has yet to lower in_flight.
    if (it->second.failures.empty() && it->second.in_flight == 0) it = records_.erase(it);
    else ++it;
  }
}

bool LoginThrottle::known(const std::string& address, Clock::time_point now) {
  auto it = known_.find(address);
  if (it == known_.end()) return false;
  if (now - it->second < THROTTLE_KNOWN_FOR) return true;
  known_.erase(it);
  return false;
}

LoginThrottle::Turn LoginThrottle::begin(const std::string& address) {
  std::lock_guard<std::mutex> lock(m_);
  auto now = now_();
  if (records_.size() >= THROTTLE_MAX_ADDRESSES) forget_quiet(now);
  Record& r = records_[address];
  prune(r, now);
  // The reset also clears warned and next_check, so a later burst is logged again and starts from
  // the first wait.
  if (r.failures.empty() && r.in_flight == 0) r = Record{};  // a new burst
  // Attempts still running count as failures: a burst sent all at once would
  // otherwise pass before its first failure is known.
  int count = static_cast<int>(r.failures.size()) + r.in_flight;
  ++r.in_flight;

  while (!shop_failures_.empty() && now - shop_failures_.front() >= limits.window) shop_failures_.pop_front();
  bool shop_slowed = static_cast<int>(shop_failures_.size()) >= limits.shop_free_failures && !known(address, now);
  if (shop_slowed && !shop_warned_) {
    shop_warned_ = true;
    spdlog::warn("many failed log-ins from many addresses: log-ins from addresses new to the shop are slowed down");
  } else if (!shop_slowed && shop_failures_.empty()) {
    // Rearmed only when the window holds no failures at all, so a count moving around the limit
    // does not log again and again.
    shop_warned_ = false;
  }
  if (count < limits.free_failures && !shop_slowed) return {0ms, true, count == 0};

  auto slot = now;
  if (count >= limits.free_failures) {
    if (!r.warned) {
      r.warned = true;
      spdlog::warn("repeated failed log-ins from {}: further attempts are slowed down", address);
    }
    int doublings = std::min(count - limits.free_failures, 20);
    // With the default limits a count of 5 gives 250 ms, 6 gives 500 ms, and 9 or more stays at
    // 4000 ms. The cap on doublings keeps the shift in range.
    milliseconds delay = std::min<milliseconds>(limits.first_wait * (1LL << doublings), limits.max_wait);
    // Each delay is added to the slot reserved before it: two attempts at the same moment with
    // counts 5 and 6 are checked after 250 ms and 750 ms.
    slot = std::max(now, r.next_check) + delay;
  }
  // By default, simultaneous attempts in a slowed shop get 2 and 4 seconds; a third would need 6,
  // over max_wait, and is refused below.
  auto shop_slot = shop_slowed ? std::max(now, shop_next_check_) + limits.shop_spacing : now;
  auto turn_at = std::max(slot, shop_slot);
  if (turn_at - now > limits.max_wait) return {limits.max_wait, false, false};
  // Slots are stored only past the refusal above, so an attempt that is not checked does not push
  // later ones further back.
  if (count >= limits.free_failures) r.next_check = slot;
  if (shop_slowed) shop_next_check_ = shop_slot;
  return {std::chrono::duration_cast<milliseconds>(turn_at - now), true, false};
}

void LoginThrottle::end(const std::string& address, bool succeeded) {
  std::lock_guard<std::mutex> lock(m_);
  auto now = now_();
  if (succeeded) {
    // A full table gives up the address whose last log-in is oldest; one already in it only has
    // its time renewed.
    if (known_.size() >= THROTTLE_KNOWN_ADDRESSES && !known_.count(address))
      known_.erase(std::min_element(known_.begin(), known_.end(),
                                    [](const auto& a, const auto& b) { return a.second < b.second; }));
    known_[address] = now;
  } else {
    shop_failures_.push_back(now);
    // Enough to decide; a flood that goes on keeps the shop slowed.
    while (shop_failures_.size() > static_cast<size_t>(limits.shop_free_failures) + 32) shop_failures_.pop_front();
  }
  auto it = records_.find(address);
  if (it == records_.end()) return;
  Record& r = it->second;
  --r.in_flight;
  if (succeeded) {
    // Success clears this address's failures only; those counted for the whole shop stay until
    // they age out.
    r.failures.clear();
  } else {
    r.failures.push_back(now);
    // Enough to decide the wait; an address that keeps failing stays at the limit.
    while (r.failures.size() > static_cast<size_t>(limits.free_failures) + 32) r.failures.pop_front();
  }
  prune(r, now);
  if (r.failures.empty() && r.in_flight == 0) records_.erase(it);
}

size_t LoginThrottle::remembered() const {
  std::lock_guard<std::mutex> lock(m_);
  return records_.size();
}

// turn_ is built from address_, so address_ must stay declared before it.
LoginThrottle::Attempt::Attempt(LoginThrottle& throttle, std::string address)
    : throttle_(throttle), address_(std::move(address)), turn_(throttle.begin(address_)) {
  if (turn_.wait > milliseconds(0)) {
    // Many attempts wait at once under a guessing attack: their waits must
    // not hold the threads that other requests are served by.
    std::optional<HandlerPool::Waiting> waiting;
    if (HandlerPool* pool = HandlerPool::current()) waiting.emplace(*pool);
    std::this_thread::sleep_for(turn_.wait);
  }
}

// Runs also when the handler leaves by an exception, so in_flight is lowered then too.
LoginThrottle::Attempt::~Attempt() { throttle_.end(address_, ok_); }

}  // namespace web
