#include "shop/thumbnail_cache.h"

#include <gtest/gtest.h>

#include <string>

TEST(ThumbnailCache, KeepsItsBoundOldestGoFirst) {
  shop::ThumbnailCache cache;
  const size_t piece = shop::ThumbnailCache::MAX_BYTES / 4;
  for (long long id = 1; id <= 4; ++id) cache.put(id, std::string(piece, 'a'));
  cache.put(2, std::string(piece, 'b'));  // replaced: still four pieces
  for (long long id = 1; id <= 4; ++id) EXPECT_TRUE(cache.get(id)) << id;
  EXPECT_EQ(*cache.get(2), std::string(piece, 'b'));

  cache.forget(3);
  EXPECT_FALSE(cache.get(3));
  cache.put(5, std::string(piece, 'c'));
  cache.put(6, std::string(piece, 'd'));  // one piece too many: the oldest goes
  EXPECT_FALSE(cache.get(1));
  for (long long id : {2, 4, 5, 6}) EXPECT_TRUE(cache.get(id)) << id;
  cache.put(3, std::string(piece, 'e'));  // forgotten, then put anew: the newest
  EXPECT_FALSE(cache.get(2));
  for (long long id : {3, 4, 5, 6}) EXPECT_TRUE(cache.get(id)) << id;
}
