#include "detect/slot_detection.h"

#include <gtest/gtest.h>

#include "scene/game_scene.h"

namespace tovra {
namespace {

PixelImage Black(int32_t w, int32_t h) {
  return PixelImage{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, 0xFF000000u)};
}

uint32_t GreyWithSum(int sum) {
  // Spread the channel sum over R, G, B.
  const int r = sum / 3 + (sum % 3 > 0), g = sum / 3 + (sum % 3 > 1), b = sum / 3;
  return 0xFF000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

// Writes the sampled pixels of one cell: the first `brightCount` samples get
// channel sum `brightSum`, the others `restSum`. Unsampled pixels stay black.
int PaintSamples(PixelImage& image, int cell, int brightCount, int brightSum, int restSum) {
  const CellRectangle r = CellRect(image.width, image.height, cell, kDefaultGrid);
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  int k = 0;
  for (int32_t y = h / 6; y < (5 * h) / 6; y += 2) {
    for (int32_t x = w / 6; x < (5 * w) / 6; x += 2, ++k) {
      image.pixels[static_cast<size_t>(r.top + y) * image.width + r.left + x] =
          GreyWithSum(k < brightCount ? brightSum : restSum);
    }
  }
  return k;
}

bool CellDetected(const DetectionResult& result, int cell) {
  for (const SlotImage& s : result.slots) {
    if (s.slot == cell) return true;
  }
  return false;
}

TEST(DetectSlots, BrightnessThresholds) {
  // At 1920 x 1080 a cell is 91 x 73 and has 30 x 24 = 720 samples.
  struct Case {
    const char* label;
    int brightCount, brightSum, restSum;
    bool detected;
  };
  const Case cases[] = {
      {"all black", 0, 0, 0, false},
      {"every sample at sum 69", 720, 69, 69, true},
      {"sum 68 is not bright", 720, 68, 68, false},
      {"7 % bright, rest black: mean 1.6", 51, 69, 0, false},
      {"51 of 720 bright, rest at level 9", 51, 69, 27, true},
      {"50 of 720 bright is under 7 %", 50, 69, 27, false},
      // Levels are s div 3: sum 23 counts as 7, not 7.67, so the mean is 8.78.
      {"integer levels keep the mean under 9", 80, 69, 23, false},
      {"mean 9.2 passes", 100, 69, 23, true},
  };
  for (const Case& c : cases) {
    PixelImage image = Black(1920, 1080);
    ASSERT_EQ(PaintSamples(image, 2, c.brightCount, c.brightSum, c.restSum), 720);
    const DetectionResult result = DetectSlots(image, kDefaultGrid);
    EXPECT_EQ(CellDetected(result, 2), c.detected) << c.label;
    EXPECT_EQ(result.slots.size(), c.detected ? 1u : 0u) << c.label;
  }
}

TEST(DetectSlots, CutsOutTheCellPixelsInSlotOrder) {
  PixelImage image = Black(1920, 1080);
  for (size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u);
  const DetectionResult result = DetectSlots(image, kDefaultGrid);
  ASSERT_EQ(result.slots.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    const SlotImage& s = result.slots[static_cast<size_t>(i)];
    const CellRectangle r = CellRect(1920, 1080, i, kDefaultGrid);
    EXPECT_EQ(s.slot, i);
    ASSERT_EQ(s.width, 91);
    ASSERT_EQ(s.height, 73);
    ASSERT_EQ(s.pixels.size(), 91u * 73u);
    EXPECT_EQ(s.pixels.front(), image.pixels[static_cast<size_t>(r.top) * 1920 + r.left]);
    EXPECT_EQ(s.pixels.back(), image.pixels[static_cast<size_t>(r.bottom - 1) * 1920 + r.right - 1]);
  }
  EXPECT_GE(result.elapsedMs, 0.0);
}

TEST(DetectSlots, SkipsCellsOutsideTheImageAndDegenerateCells) {
  PixelImage white{400, 300, std::vector<uint32_t>(400u * 300u, 0xFFFFFFFFu)};
  // Columns 2 and 3 end past the right edge: those cells are skipped, not clipped.
  const GridGeometry overhang{0.5, 0.1, 0.2, 0.3, 0.15, 0.2};
  DetectionResult result = DetectSlots(white, overhang);
  std::vector<int> slots;
  for (const SlotImage& s : result.slots) slots.push_back(s.slot);
  EXPECT_EQ(slots, (std::vector<int>{0, 1, 4, 5}));

  const GridGeometry negative{-0.1, 0.1, 0.2, 0.3, 0.15, 0.2};
  result = DetectSlots(white, negative);
  ASSERT_FALSE(result.slots.empty());
  EXPECT_EQ(result.slots.front().slot, 1);

  // A 1-pixel-wide cell has no inner samples.
  const GridGeometry thin{0.1, 0.1, 0.2, 0.3, 1.0 / 400, 0.2};
  EXPECT_TRUE(DetectSlots(white, thin).slots.empty());

  EXPECT_TRUE(DetectSlots(PixelImage{}, kDefaultGrid).slots.empty());
  EXPECT_TRUE(DetectSlots(PixelImage{1920, 1080, {}}, kDefaultGrid).slots.empty());
}

TEST(DetectSlots, FindsPortraitsInAGameScene) {
  // Portraits are full-colour 64 x 64 pictures scaled into the chosen cells;
  // the dark command card around them must not count.
  PixelImage portrait{64, 64, std::vector<uint32_t>(64 * 64)};
  for (int i = 0; i < 64 * 64; ++i)
    portrait.pixels[static_cast<size_t>(i)] = 0xFF000000u | (static_cast<uint32_t>(i * 97) & 0xFFFFFFu) | 0x404040u;
  for (const auto& size : {std::pair{1920, 1080}, std::pair{800, 600}, std::pair{3840, 2160}}) {
    tools::SceneOptions options;
    options.width = size.first;
    options.height = size.second;
    options.portraitCells = {0, 3, 5, 6};
    const PixelImage scene = tools::RenderGameScene(options, {&portrait});
    std::vector<int> slots;
    for (const SlotImage& s : DetectSlots(scene, kDefaultGrid).slots) slots.push_back(s.slot);
    EXPECT_EQ(slots, (std::vector<int>{0, 3, 5, 6})) << size.first << "x" << size.second;
  }
}

// A part of the scene placed on a black canvas: the same slots and pixels as
// building that canvas, including cells the part covers only in part.
TEST(DetectSlots, PlacedPartMatchesTheBuiltCanvas) {
  PixelImage portrait{64, 64, std::vector<uint32_t>(64 * 64)};
  for (int i = 0; i < 64 * 64; ++i) portrait.pixels[static_cast<size_t>(i)] = 0xFF202020u | (i * 2654435761u);
  tools::SceneOptions options;
  options.portraitCells = {0, 1, 2, 3, 4, 5, 6, 7};
  const PixelImage scene = tools::RenderGameScene(options, {&portrait});
  struct Part {
    int32_t left, top, right, bottom;
  };
  // The whole card; one cutting through cells 0 and 4 and above row 0; one
  // ending inside cell 3's row; one below every cell; a 1-pixel one.
  for (const Part part : {Part{1468, 837, 1904, 1080}, Part{1520, 860, 1920, 1080}, Part{1400, 800, 1800, 900},
                          Part{0, 1070, 1920, 1080}, Part{1600, 900, 1601, 901}}) {
    PixelImage piece{part.right - part.left, part.bottom - part.top, {}};
    PixelImage canvas{1920, 1080, std::vector<uint32_t>(1920 * 1080, 0)};
    for (int32_t y = part.top; y < part.bottom; ++y) {
      for (int32_t x = part.left; x < part.right; ++x) {
        const uint32_t p = scene.pixels[static_cast<size_t>(y) * 1920 + static_cast<size_t>(x)];
        piece.pixels.push_back(p);
        canvas.pixels[static_cast<size_t>(y) * 1920 + static_cast<size_t>(x)] = p;
      }
    }
    const DetectionResult built = DetectSlots(canvas, kDefaultGrid);
    const DetectionResult placed = DetectSlotsPlaced(piece, 1920, 1080, part.left, part.top, kDefaultGrid);
    ASSERT_EQ(placed.slots.size(), built.slots.size()) << part.left << "," << part.top;
    for (size_t i = 0; i < built.slots.size(); ++i) {
      EXPECT_EQ(placed.slots[i].slot, built.slots[i].slot);
      EXPECT_EQ(placed.slots[i].pixels, built.slots[i].pixels) << "slot " << built.slots[i].slot;
    }
  }
  EXPECT_TRUE(DetectSlotsPlaced(PixelImage{}, 1920, 1080, 0, 0, kDefaultGrid).slots.empty());
}

}  // namespace
}  // namespace tovra
