/*
 * Cuts the eight grid cells out of an image and keeps those bright enough to hold a portrait. Cell
 * positions come from the canvas size, while pixels come from an image that may cover only part of
 * that canvas; the plain variant uses the image as its own canvas at offset 0, 0. Cells are
 * visited in ascending order, which gives the result its order.
 */
#include "detect/slot_detection.h"

#include <algorithm>
#include <chrono>

namespace tovra {
namespace {

// An empty cell of the command card is nearly black; a portrait has enough
// pixels above this channel sum and a high enough mean level.
constexpr uint32_t kBrightSum = 68;
// With 720 samples the limit is 50.4, so 51 bright ones pass and 50 do not.
constexpr double kMinBrightFraction = 0.07;
constexpr double kMinMeanLevel = 9.0;

// Samples every second pixel in the middle two thirds, which leaves out the cell's border. A 91 x
// 73 cell gives x from 15 to 73 and y from 12 to 58, so 30 x 24 = 720 samples.
bool HoldsPortrait(const std::vector<uint32_t>& crop, int32_t w, int32_t h) {
  int64_t samples = 0;
  int64_t bright = 0;
  double sum = 0.0;
  const int32_t yEnd = (5 * h) / 6;
  const int32_t xEnd = (5 * w) / 6;
  for (int32_t y = h / 6; y < yEnd; y += 2) {
    const uint32_t* row = crop.data() + static_cast<size_t>(y) * w;
    for (int32_t x = w / 6; x < xEnd; x += 2) {
      const uint32_t p = row[x];
      const uint32_t s = PixelRed(p) + PixelGreen(p) + PixelBlue(p);
      if (s > kBrightSum) ++bright;
      // Integer division on purpose of the threshold: a sum of 23 counts as 7, not 7.67.
      sum += static_cast<double>(s / 3);
      ++samples;
    }
  }
  // A cell 1 pixel wide has no samples, and the divisions below need at least one.
  if (samples == 0) return false;
  if (static_cast<double>(bright) / static_cast<double>(samples) < kMinBrightFraction) return false;
  return sum / static_cast<double>(samples) >= kMinMeanLevel;
}

}  // namespace

DetectionResult DetectSlots(const PixelImage& image, const GridGeometry& grid) {
  return DetectSlotsPlaced(image, image.width, image.height, 0, 0, grid);
}

DetectionResult DetectSlotsPlaced(const PixelImage& image, int32_t canvasWidth, int32_t canvasHeight, int32_t offsetX,
                                  int32_t offsetY, const GridGeometry& grid) {
  DetectionResult result;
  const auto start = std::chrono::steady_clock::now();
  const bool valid = image.IsValid() && canvasWidth > 0 && canvasHeight > 0;
  for (int32_t i = 0; i < 8; ++i) {
    const CellRectangle r = CellRect(canvasWidth, canvasHeight, i, grid);
    const int64_t w = static_cast<int64_t>(r.right) - r.left;
    const int64_t h = static_cast<int64_t>(r.bottom) - r.top;
    // The limits are those of the canvas, not of the image.
    if (!valid || r.left < 0 || r.top < 0 || w <= 0 || h <= 0 || r.left + w > canvasWidth || r.top + h > canvasHeight) {
      continue;
    }
    SlotImage cell;
    cell.slot = i;
    cell.width = static_cast<int32_t>(w);
    cell.height = static_cast<int32_t>(h);
    cell.pixels.assign(static_cast<size_t>(w * h), 0);
    // The part of the cell the image covers; the rest stays canvas black.
    const int64_t fromX = std::max<int64_t>(r.left, offsetX);
    // With the image at offset 100 and a cell over columns 90 to 109, fromX is 100 and toX 110:
    // ten pixels land at cell column 10. Without overlap fromX is not below toX and nothing is
    // copied.
    const int64_t toX = std::min<int64_t>(r.left + w, static_cast<int64_t>(offsetX) + image.width);
    for (int64_t y = 0; y < h && fromX < toX; ++y) {
      const int64_t imageY = r.top + y - offsetY;
      if (imageY < 0 || imageY >= image.height) continue;
      const uint32_t* src = image.pixels.data() + static_cast<size_t>(imageY * image.width + (fromX - offsetX));
      std::copy(src, src + (toX - fromX), cell.pixels.data() + static_cast<size_t>(y * w + (fromX - r.left)));
    }
    if (HoldsPortrait(cell.pixels, cell.width, cell.height)) result.slots.push_back(std::move(cell));
  }
  const auto end = std::chrono::steady_clock::now();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
  result.elapsedMs = static_cast<double>(ns) / 1000000.0;
  return result;
}

}  // namespace tovra
