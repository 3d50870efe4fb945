// A counting semaphore with a short queue: at most `slots` holders at once,
// at most `queue` waiting; a caller that may be refused is refused beyond.
// Callers that come "ahead" (a log-in from an address with no recent
// failures, and every caller that may not be refused) are served before those
// that do not, and when the queue is full an ahead caller takes the place of
// one that is not, which is refused.
#pragma once

#include <condition_variable>
#include <mutex>

namespace store {

class HashSlots {
 public:
  HashSlots(int slots, int queue) : slots_(slots), queue_(queue) {}

  // Takes a slot, waiting for one; false only when `may_refuse` and the
  // queue is full (or its place was given to an ahead caller).
  bool take(bool may_refuse, bool ahead = true);
  void give();
  int waiting() const;

 private:
  const int slots_;
  const int queue_;
  mutable std::mutex m_;
  std::condition_variable changed_;
  int active_ = 0;
  int waiting_ahead_ = 0;
  int waiting_behind_ = 0;  // may be refused, not ahead
  int refusals_ = 0;        // places of behind callers given away, not yet told
};

// Holds a slot for its lifetime (when it got one).
class SlotHold {
 public:
  SlotHold(HashSlots& slots, bool may_refuse, bool ahead = true)
      : slots_(slots), held_(slots.take(may_refuse, ahead)) {}
  ~SlotHold() {
    if (held_) slots_.give();
  }
  SlotHold(const SlotHold&) = delete;
  SlotHold& operator=(const SlotHold&) = delete;
  bool held() const { return held_; }

 private:
  HashSlots& slots_;
  bool held_;
};

}  // namespace store
