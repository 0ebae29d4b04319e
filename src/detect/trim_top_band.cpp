/*
 * Measures the nearly uniform strip at the top of a screenshot and cuts it off when its depth lies
 * within limits. TrimTopBand walks down from row 0 and asks RowIsUniform about each row; the first
 * row that fails becomes the new top row. If no examined row fails, the image comes back whole.
 */
#include "detect/trim_top_band.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace tovra {
namespace {

bool RowIsUniform(const uint32_t* row, int32_t width) {
  const int32_t first = width / 5;
  const int32_t end = (4 * width) / 5;
  // Equals the number of x values the loop visits: width 300 samples 60 to 239 and gives 14.
  const int32_t samples = (end - first - 1) / 13 + 1;
  const uint32_t ref = row[width / 2];
  const int rr = static_cast<int>(PixelRed(ref));
  const int rg = static_cast<int>(PixelGreen(ref));
  const int rb = static_cast<int>(PixelBlue(ref));
  int matches = 0;
  for (int32_t x = first; x < end; x += 13) {
    const uint32_t p = row[x];
    const int diff = std::abs(static_cast<int>(PixelBlue(p)) - rb) + std::abs(static_cast<int>(PixelGreen(p)) - rg) +
                     std::abs(static_cast<int>(PixelRed(p)) - rr);
    if (diff < 18) ++matches;
  }
  return static_cast<double>(matches) / samples >= 0.85;
}

}  // namespace

PixelImage TrimTopBand(PixelImage image) {
  if (!image.IsValid() || image.width < 300 || image.height < 10) return image;
  const int32_t w = image.width;
  const int32_t h = image.height;
  // Heights below 170 examine at most rows 0 to 15, so they are never cut.
  const int32_t rows = std::min(h / 10, 70);
  for (int32_t y = 0; y < rows; ++y) {
    if (RowIsUniform(image.pixels.data() + static_cast<size_t>(y) * w, w)) continue;
    if (y <= 15) return image;  // too thin to be a title bar
    PixelImage out;
    out.width = w;
    out.height = h - y;
    out.pixels.assign(image.pixels.begin() + static_cast<ptrdiff_t>(y) * w, image.pixels.end());
    return out;
  }
  return image;
}

}  // namespace tovra
