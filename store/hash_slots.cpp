#include "store/hash_slots.h"

namespace store {

bool HashSlots::take(bool may_refuse, bool ahead) {
  std::unique_lock<std::mutex> lock(m_);
  bool behind = may_refuse && !ahead;
  if (active_ < slots_ && (!behind || waiting_ahead_ == 0)) {
    ++active_;
    return true;
  }
  if (may_refuse && waiting_ahead_ + waiting_behind_ - refusals_ >= queue_) {
    if (behind || waiting_behind_ - refusals_ <= 0) return false;
    ++refusals_;  // a waiting caller that is not ahead gives up its place
    changed_.notify_all();
  }
  (behind ? waiting_behind_ : waiting_ahead_) += 1;
  bool refused = false;
  changed_.wait(lock, [&] {
    if (behind && refusals_ > 0) return refused = true;
    return active_ < slots_ && (!behind || waiting_ahead_ == 0);
  });
  (behind ? waiting_behind_ : waiting_ahead_) -= 1;
  if (refused) {
    --refusals_;
    return false;
  }
  ++active_;
  return true;
}

void HashSlots::give() {
  {
    std::lock_guard<std::mutex> lock(m_);
    --active_;
  }
  // Few wait at most; each decides whether the free slot is its own.
  changed_.notify_all();
}

int HashSlots::waiting() const {
  std::lock_guard<std::mutex> lock(m_);
  return waiting_ahead_ + waiting_behind_ - refusals_;
}

}  // namespace store
