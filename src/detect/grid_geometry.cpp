#include "detect/grid_geometry.h"

#include <cmath>
#include <limits>

namespace tovra {
namespace {

// Half away from zero like lround, but through 64 bits and saturated, so that a
// wild grid (or a 32-bit long on Windows) can never overflow the arithmetic
// that follows.
int32_t RoundToPixel(double value) {
  if (!(value == value)) return std::numeric_limits<int32_t>::min();  // NaN
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::llround(value));
}

int32_t SaturatingAdd(int32_t a, int32_t b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(sum);
}

}  // namespace

CellRectangle CellRect(int32_t width, int32_t height, int32_t index, const GridGeometry& grid) {
  const int32_t column = index % 4;
  const int32_t row = index / 4;
  CellRectangle r;
  r.left = RoundToPixel((column * grid.stepX + grid.originX) * width);
  r.top = RoundToPixel((row * grid.stepY + grid.originY) * height);
  r.right = SaturatingAdd(r.left, RoundToPixel(width * grid.cellWidth));
  r.bottom = SaturatingAdd(r.top, RoundToPixel(height * grid.cellHeight));
  return r;
}

bool IsGridUsable(const GridGeometry& g) {
  return g.originX >= 0 && g.originY >= 0 && g.cellWidth > 0.005 && g.cellHeight > 0.005 &&
         g.originX + 3 * g.stepX + g.cellWidth <= 1 && g.originY + 2 * g.stepY + g.cellHeight <= 1.02;
}

}  // namespace tovra
