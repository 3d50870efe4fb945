/*
 * Keeps thumbnails in a map and their ids in a queue, with bytes_ as the running total of their
 * sizes. All three change together under m_.
 */
#include "shop/thumbnail_cache.h"

#include <algorithm>

namespace shop {

std::optional<std::string> ThumbnailCache::get(long long id) const {
  std::lock_guard lock(m_);
  auto it = thumbs_.find(id);
  if (it == thumbs_.end()) return std::nullopt;
  return it->second;
}

void ThumbnailCache::put(long long id, std::string thumbnail) {
  std::lock_guard lock(m_);
  auto [it, added] = thumbs_.try_emplace(id);
  // Replacing a thumbnail swaps its size in the total, but the id keeps its old place in the
  // queue.
  bytes_ = bytes_ - it->second.size() + thumbnail.size();
  it->second = std::move(thumbnail);
  if (added) order_.push_back(id);
  while (bytes_ > MAX_BYTES && !order_.empty()) {
    auto old = thumbs_.find(order_.front());
    order_.pop_front();
    if (old == thumbs_.end()) continue;
    bytes_ -= old->second.size();
    thumbs_.erase(old);
  }
}

void ThumbnailCache::forget(long long id) {
  std::lock_guard lock(m_);
  auto it = thumbs_.find(id);
  if (it == thumbs_.end()) return;
  bytes_ -= it->second.size();
  thumbs_.erase(it);
  order_.erase(std::find(order_.begin(), order_.end(), id));
}

}  // namespace shop
