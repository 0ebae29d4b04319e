/*
 * Checks the encoder's header fields and pixel bytes at their fixed offsets, then its refusal of
 * mismatched sizes.
 */
#include "app/preview_bmp.h"

#include <gtest/gtest.h>

namespace tovra {
namespace {

// Reads four bytes, low byte first. The top byte is cast to unsigned so that its shift cannot
// reach a sign bit.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST(EncodePreviewBmp, TopDownThirtyTwoBitLayout) {
  const std::vector<uint32_t> pixels = {0xFF161B1Bu, 0x00EEF2EEu, 0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u};
  const std::vector<uint8_t> bmp = EncodePreviewBmp(3, 2, pixels);
  ASSERT_EQ(bmp.size(), 54u + 24u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(U32At(bmp, 2), 78u);
  EXPECT_EQ(U32At(bmp, 6), 0u);
  EXPECT_EQ(U32At(bmp, 10), 54u);
  EXPECT_EQ(U32At(bmp, 14), 40u);
  EXPECT_EQ(U32At(bmp, 18), 3u);
  // Read back as signed, since the height is stored negated.
  EXPECT_EQ(static_cast<int32_t>(U32At(bmp, 22)), -2);
  EXPECT_EQ(bmp[26] | (bmp[27] << 8), 1);
  EXPECT_EQ(bmp[28] | (bmp[29] << 8), 32);
  for (size_t at = 30; at < 54; at += 4) EXPECT_EQ(U32At(bmp, at), 0u) << at;
  EXPECT_EQ(bmp[54], 0x1B) << "blue first";
  // 0xFF161B1B is stored as 1B 1B 16 FF, so offset 56 holds red.
  EXPECT_EQ(bmp[56], 0x16) << "then green, red";
  EXPECT_EQ(U32At(bmp, 54 + 4 * 5), 0xDDEEFF00u) << "the fourth byte as drawn";
  // Five pixels cannot fill 3 x 2.
  EXPECT_TRUE(EncodePreviewBmp(3, 2, std::vector<uint32_t>(5)).empty());
  EXPECT_TRUE(EncodePreviewBmp(0, 2, {}).empty());
}

}  // namespace
}  // namespace tovra
