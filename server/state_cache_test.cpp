#include "state_cache.h"

#include <gtest/gtest.h>

namespace tovra::server {
namespace {

EncodedState Bytes(size_t n, uint8_t fill) {
  return std::make_shared<const std::vector<uint8_t>>(n, fill);
}

TEST(StateCache, KeepsStatesByMemberAndDigestWithinItsBytes) {
  StateCache cache(300);
  const EncodedState a = Bytes(100, 1), b = Bytes(100, 2), c = Bytes(100, 3);
  cache.Put("m1", "d1", a);
  cache.Put("m2", "d2", b);
  // Compares shared pointers, not contents: the cache must hand back the very object it was given.
  EXPECT_EQ(cache.Find("m1", "d1"), a);
  EXPECT_EQ(cache.Find("m1", "d2"), nullptr) << "another member's digest is not this member's state";
  EXPECT_EQ(cache.Find("m2", "d1"), nullptr);
  EXPECT_EQ(cache.Find("m1", ""), nullptr) << "a record without digests names no bytes";

  cache.Put("m3", "d3", c);
  EXPECT_EQ(cache.Bytes(), 300u);
  cache.Find("m1", "d1");  // used now: m2 is the one used longest ago
  // A fourth 100-byte state would make 400, so one entry has to go. The order of use is m1, m3,
  // m2, which puts m2 at the back.
  cache.Put("m4", "d4", Bytes(100, 4));
  EXPECT_EQ(cache.Bytes(), 300u);
  EXPECT_EQ(cache.Find("m2", "d2"), nullptr);
  EXPECT_EQ(cache.Find("m1", "d1"), a);
  EXPECT_EQ(cache.Find("m3", "d3"), c);

  cache.Put("m5", "d5", Bytes(301, 5));  // larger than the whole cache: not kept, nothing dropped
  EXPECT_EQ(cache.Find("m5", "d5"), nullptr);
  EXPECT_EQ(cache.Find("m3", "d3"), c);
  cache.Put("m6", "", Bytes(10, 6));
  cache.Put("m7", "d7", Bytes(0, 0));
  EXPECT_EQ(cache.Bytes(), 300u) << "neither an unnamed nor an empty state is kept";
}

TEST(StateCache, LetsGoOfStatesNobodyAskedForInAWhile) {
  StateCache::Clock::time_point now{};
  StateCache cache(1000, std::chrono::minutes(5), [&now] { return now; });
  const EncodedState kept = Bytes(100, 1);
  cache.Put("left", "d1", Bytes(100, 2));
  cache.Put("stays", "d2", kept);
  now += std::chrono::minutes(3);
  EXPECT_EQ(cache.Find("stays", "d2"), kept);
  now += std::chrono::minutes(3);
  // Nothing is put or found for the member who left: its state goes on the
  // next use of the cache, while the one used three minutes ago stays.
  EXPECT_EQ(cache.Find("stays", "d2"), kept);
  EXPECT_EQ(cache.Bytes(), 100u);
  EXPECT_EQ(cache.Find("left", "d1"), nullptr);
}

}  // namespace
}  // namespace tovra::server
