#include "capture/frame_hash.h"

#include <gtest/gtest.h>

#include <vector>

namespace tovra {
namespace {

// The expected values were worked out outside the program, step by step
// over the 32 x 32 sample grid. The room fingerprint shares seed and
// multiplier (its own known answer is with the local member state).
TEST(FrameHash, KnownAnswers) {
  const std::vector<uint32_t> six = {0xFF102030, 0x00FFFFFF, 0x12345678, 0xFF0000FF, 0x80ABCDEF, 0x7F000000};
  EXPECT_EQ(FrameHash(3, 2, six.data()), 0x31982FBBE9957983ull);
  const uint32_t white = 0xFFFFFFFF;
  EXPECT_EQ(FrameHash(1, 1, &white), 0x0C3CDABFA7007383ull);
  EXPECT_EQ(FrameHash(PixelImage{}), 0x14650FB0739D0383ull);
}

}  // namespace
}  // namespace tovra
