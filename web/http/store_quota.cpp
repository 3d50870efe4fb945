/*
 * Keeps a log of stored bytes per address: take() drops entries that have aged out, then admits or
 * refuses the new bytes, and give_back() undoes an earlier take(). A record's total stays the sum
 * of its entries, so the two change together under the mutex.
 */
#include "web/http/store_quota.h"

#include <algorithm>

namespace web {

// Entries are oldest first, so the loop stops at the first one still inside the window; the caller
// holds m_.
void StoreQuota::prune(Record& r, Clock::time_point now) {
  while (!r.stored.empty() && now - r.stored.front().first >= STORE_QUOTA_WINDOW) {
    r.total -= r.stored.front().second;
    r.stored.pop_front();
  }
}

bool StoreQuota::take(const std::string& address, std::uintmax_t bytes, std::uintmax_t limit) {
  if (limit == 0) return true;
  std::lock_guard<std::mutex> lock(m_);
  auto now = now_();
  if (records_.size() >= STORE_QUOTA_MAX_ADDRESSES && !records_.count(address)) {
    for (auto it = records_.begin(); it != records_.end();) {
      prune(it->second, now);
      it = it->second.stored.empty() ? records_.erase(it) : std::next(it);
    }
    // Still full: every address stored lately; the one with least goes.
    if (records_.size() >= STORE_QUOTA_MAX_ADDRESSES)
      records_.erase(std::min_element(records_.begin(), records_.end(),
                                      [](const auto& a, const auto& b) { return a.second.total < b.second.total; }));
  }
  Record& r = records_[address];
  prune(r, now);
  // Subtracting avoids a sum that could wrap; testing bytes > limit first keeps limit - bytes from
  // underflowing. With limit 100 and total 70, 30 bytes pass and 31 do not.
  if (bytes > limit || r.total > limit - bytes) {
    if (r.stored.empty()) records_.erase(address);
    return false;
  }
  r.stored.emplace_back(now, bytes);
  r.total += bytes;
  return true;
}

void StoreQuota::give_back(const std::string& address, std::uintmax_t bytes) {
  std::lock_guard<std::mutex> lock(m_);
  auto it = records_.find(address);
  if (it == records_.end()) return;
  Record& r = it->second;
  // The newest entry of that size is the one taken for the job.
  for (auto e = r.stored.rbegin(); e != r.stored.rend(); ++e) {
    if (e->second != bytes) continue;
    r.total -= bytes;
    // base() of a reverse iterator points one element past it, hence the step to next(e).
    r.stored.erase(std::next(e).base());
    break;
  }
  if (r.stored.empty()) records_.erase(it);
}

}  // namespace web
