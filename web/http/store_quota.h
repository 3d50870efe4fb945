// Bounds what one client address may store: the bytes of the jobs it stored
// within the last hour. A phone that sends picture after picture would
// otherwise fill the shop's disk.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace web {

inline constexpr std::chrono::hours STORE_QUOTA_WINDOW{1};
// Addresses remembered at once; those with nothing in the window go first.
inline constexpr size_t STORE_QUOTA_MAX_ADDRESSES = 1024;

class StoreQuota {
 public:
  using Clock = std::chrono::steady_clock;
  explicit StoreQuota(std::function<Clock::time_point()> now = Clock::now) : now_(std::move(now)) {}

  // Counts `bytes` for `address` when its last hour and they stay within
  // `limit` (0: no limit); false, counting nothing, otherwise.
  bool take(const std::string& address, std::uintmax_t bytes, std::uintmax_t limit);
  // Gives back bytes taken for a job that was not stored after all.
  void give_back(const std::string& address, std::uintmax_t bytes);

 private:
  struct Record {
    std::deque<std::pair<Clock::time_point, std::uintmax_t>> stored;  // oldest first
    std::uintmax_t total = 0;
  };
  void prune(Record& r, Clock::time_point now);

  std::function<Clock::time_point()> now_;
  std::mutex m_;
  std::map<std::string, Record> records_;
};

}  // namespace web
