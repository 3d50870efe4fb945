// The job list's thumbnails, kept in memory once made. A job's picture never
// changes once stored (it can only be emptied, or the job removed, which the
// shop checks before it serves one), so a thumbnail never goes stale; kept
// out of the database, it neither grows the file that picture removal shrinks
// nor needs a schema change, and after a start each is made again once, when
// first shown.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace shop {

class ThumbnailCache {
 public:
  // About 2,000 thumbnails of a few kilobytes.
  static constexpr size_t MAX_BYTES = 8u << 20;

  std::optional<std::string> get(long long id) const;
  // The oldest go once the cache holds more than MAX_BYTES.
  void put(long long id, std::string thumbnail);
  void forget(long long id);

 private:
  mutable std::mutex m_;
  std::map<long long, std::string> thumbs_;
  std::deque<long long> order_;  // in the order put
  size_t bytes_ = 0;
};

}  // namespace shop
