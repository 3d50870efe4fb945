/*
 * One mutex guards both counts; take() sleeps on the condition variable until give() lowers the
 * active count and wakes one waiter.
 */
#include "store/hash_slots.h"

namespace store {

bool HashSlots::take(bool may_refuse) {
  std::unique_lock<std::mutex> lock(m_);
  if (active_ < slots_) {
    ++active_;
    return true;
  }
  // With a queue of 8 and 8 already waiting, a refusable caller is turned away; one that may not
  // be refused still joins, so waiting_ can exceed queue_.
  if (may_refuse && waiting_ >= queue_) return false;
  ++waiting_;
  free_.wait(lock, [&] { return active_ < slots_; });
  --waiting_;
  ++active_;
  return true;
}

void HashSlots::give() {
  {
    std::lock_guard<std::mutex> lock(m_);
    --active_;
  }
  free_.notify_one();
}

int HashSlots::waiting() const {
  std::lock_guard<std::mutex> lock(m_);
  return waiting_;
}

}  // namespace store
