#pragma once

#include <cstdint>

namespace tovra {

// Where the command card's cells sit, as fractions of the game's client area.
struct GridGeometry {
  double originX = 0.77265;
  double originY = 0.7824;
  double stepX = 0.0546;
  double stepY = 0.0713;
  double cellWidth = 0.0473;
  double cellHeight = 0.0674;
};

inline constexpr GridGeometry kDefaultGrid{};

// Pixel rectangle, right and bottom exclusive.
struct CellRectangle {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// Cells 0-7 are candidates, 8-10 the random/reroll/skin buttons, 11 the
// bottom-right corner of the capture area.
CellRectangle CellRect(int32_t width, int32_t height, int32_t index, const GridGeometry& grid);

// True when a stored or calibrated grid may replace the current one.
bool IsGridUsable(const GridGeometry& grid);

}  // namespace tovra
