// A counting semaphore with a short queue: at most `slots` holders at once,
// at most `queue` waiting; a caller that may be refused is refused beyond.
#pragma once

#include <condition_variable>
#include <mutex>

namespace store {

class HashSlots {
 public:
  HashSlots(int slots, int queue) : slots_(slots), queue_(queue) {}

  // Takes a slot, waiting for one; false only when `may_refuse` and the
  // queue is full.
  bool take(bool may_refuse);
  void give();
  int waiting() const;

 private:
  const int slots_;
  const int queue_;
  mutable std::mutex m_;
  std::condition_variable free_;
  int active_ = 0;
  int waiting_ = 0;
};

// Holds a slot for its lifetime (when it got one).
class SlotHold {
 public:
  SlotHold(HashSlots& slots, bool may_refuse) : slots_(slots), held_(slots.take(may_refuse)) {}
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
