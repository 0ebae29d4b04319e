/*
 * Checks the crop on synthetic screenshots: a flat band of chosen depth above striped rows, so the
 * expected height follows from that depth. The tests cover the depth limits, the pixels left after
 * a cut, the exact thresholds of the row check, and images whose pixel data does not fit their
 * size.
 */
#include "detect/trim_top_band.h"

#include <gtest/gtest.h>

namespace tovra {
namespace {

// Rows below the band alternate strongly, so no one of them is uniform.
PixelImage Screenshot(int32_t width, int32_t height, int32_t flatRows, uint32_t bandColor = 0xFF303840) {
  PixelImage image{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // The stripes repeat every 14 pixels and the samples lie 13 apart, so 14 successive samples
      // meet each grey seven times, far below the share a uniform row needs.
      image.pixels[static_cast<size_t>(y) * width + x] =
          y < flatRows ? bandColor : (((x / 7 + y) % 2) ? 0xFFF0F0F0u : 0xFF101010u);
    }
  }
  return image;
}

TEST(TrimTopBand, CropsOnlyBandsOfSixteenToSixtyNineRows) {
  struct Case {
    const char* label;
    int32_t width, height, flatRows, expectedHeight;
  };
  // The examined depth is min(height / 10, 70). Height 200 examines rows 0 to 19: with 19 flat
  // rows, row 19 fails and 181 rows remain; with 20, none fails and nothing is cut.
  const Case cases[] = {
      {"30-row title bar", 1920, 1080, 30, 1050},
      {"band of 16 rows is the thinnest cut", 1920, 1080, 16, 1064},
      {"15 flat rows stay", 1920, 1080, 15, 1080},
      {"69 rows is the deepest cut", 1920, 1080, 69, 1011},
      {"70 flat rows: all examined rows uniform", 1920, 1080, 70, 1080},
      {"no band", 1920, 1080, 0, 1080},
      {"short image examines H div 10 rows", 1920, 200, 19, 181},
      {"band as deep as H div 10 is kept", 1920, 200, 20, 200},
      {"lower than 170 never changes", 1920, 169, 16, 169},
      {"170 rows allow a 16-row cut", 1920, 170, 16, 154},
      {"narrower than 300 never changes", 299, 1080, 30, 1080},
      {"300 wide is examined", 300, 1080, 30, 1050},
  };
  for (const Case& c : cases) {
    const PixelImage out = TrimTopBand(Screenshot(c.width, c.height, c.flatRows));
    EXPECT_EQ(out.height, c.expectedHeight) << c.label;
    EXPECT_EQ(out.width, c.width) << c.label;
    ASSERT_TRUE(out.IsValid()) << c.label;
  }
}

TEST(TrimTopBand, KeepsTheRowsBelowTheBand) {
  PixelImage in = Screenshot(640, 480, 20);
  // Marks the first row that is kept. Column 5 lies outside the sampled columns 128 to 511, so the
  // mark cannot move the cut.
  in.pixels[20 * 640 + 5] = 0xFF123456u;
  const PixelImage out = TrimTopBand(in);
  ASSERT_EQ(out.height, 460);
  EXPECT_EQ(out.pixels[5], 0xFF123456u);
  EXPECT_EQ(out.pixels.back(), in.pixels.back());
}

TEST(TrimTopBand, ColourToleranceAndUniformShare) {
  // Width 1000: samples at x = 200, 213, ... < 800, 47 of them; reference at x = 500.
  const int32_t w = 1000, h = 480;
  const int samples = (800 - 200 - 1) / 13 + 1;
  ASSERT_EQ(samples, 47);
  // Disturb only band row 17: when it stops being uniform the cut moves up to it.
  auto cutWithRow17Noise = [&](int diff, int noisySamples) {
    PixelImage img = Screenshot(w, h, 20, 0xFF505050u);
    int changed = 0;
    for (int32_t x = 200; x < 800 && changed < noisySamples; x += 13, ++changed) {
      // 0x50 + 18 still fits the blue byte, so the summed channel difference equals diff. The
      // reference at x = 500 is not on the sample grid and keeps the band colour.
      img.pixels[static_cast<size_t>(17) * w + x] = 0xFF505050u + static_cast<uint32_t>(diff);  // blue only
    }
    return TrimTopBand(std::move(img)).height;
  };
  EXPECT_EQ(cutWithRow17Noise(17, 47), 460) << "a difference of 17 still matches";
  EXPECT_EQ(cutWithRow17Noise(18, 7), 460) << "40 of 47 match: 0.851 is uniform";
  EXPECT_EQ(cutWithRow17Noise(18, 8), 463) << "39 of 47 match: 0.830 is not";
}

TEST(TrimTopBand, InvalidImagePassesThrough) {
  // Ten pixels for a claimed 1920 x 1080: the early return has to come before any row is read.
  PixelImage broken{1920, 1080, std::vector<uint32_t>(10)};
  EXPECT_EQ(TrimTopBand(broken).pixels.size(), 10u);
  EXPECT_FALSE(TrimTopBand(PixelImage{}).IsValid());
}

}  // namespace
}  // namespace tovra
