/*
 * Checks how grid fractions become pixel rectangles and which grids are accepted. The expected
 * rectangles fix the rounding as well as the layout, so a change to either shows up as a
 * difference of a pixel or more.
 */
#include "detect/grid_geometry.h"

#include <gtest/gtest.h>

#include <limits>

namespace tovra {
namespace {

void ExpectRect(const CellRectangle& r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  EXPECT_EQ(r.left, left);
  EXPECT_EQ(r.top, top);
  EXPECT_EQ(r.right, right);
  EXPECT_EQ(r.bottom, bottom);
}

TEST(CellRect, DefaultGridAtFullHd) {
  // Left is 0.77265 * 1920 = 1483.488, so 1483; the width 90.816 rounds to 91 and gives right =
  // 1574.
  ExpectRect(CellRect(1920, 1080, 0, kDefaultGrid), 1483, 845, 1574, 918);
  // Index 7 is column 3, row 1: (3 * 0.0546 + 0.77265) * 1920 = 1797.984 gives 1798.
  ExpectRect(CellRect(1920, 1080, 7, kDefaultGrid), 1798, 922, 1889, 995);
  // The third row continues the same pitch; cell 11 closes the capture area.
  ExpectRect(CellRect(1920, 1080, 11, kDefaultGrid), 1798, 999, 1889, 1072);
}

TEST(CellRect, RoundsHalfAwayFromZero) {
  // 0.5 * 3 = 1.5 rounds to 2, 0.25 * 10 = 2.5 rounds to 3.
  const GridGeometry g{0.5, 0.25, 0.1, 0.1, 0.5, 0.25};
  // The size is rounded on its own and then added: right is 2 + 2 = 4, although (0.5 + 0.5) * 3
  // would be 3.
  ExpectRect(CellRect(3, 10, 0, g), 2, 3, 4, 6);
}

TEST(CellRect, WildGridSaturatesInsteadOfOverflowing) {
  const GridGeometry g{1e300, -1e300, 0, 0, 1e300, std::numeric_limits<double>::quiet_NaN()};
  const CellRectangle r = CellRect(1920, 1080, 0, g);
  EXPECT_EQ(r.left, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(r.top, std::numeric_limits<int32_t>::min());
}

TEST(IsGridUsable, BoundsOfAStoredGrid) {
  struct Case {
    const char* label;
    GridGeometry grid;
    bool usable;
  };
  // The cell minimum is exclusive, so 0.005 itself fails. Column 3 sets the right edge: 0.75 +
  // 0.15 + 0.1 = 1 passes, 0.76 gives 1.01 and fails. Row 2 sets the bottom: 0.8 + 0.18 + 0.06 =
  // 1.04 fails.
  const Case cases[] = {
      {"defaults", kDefaultGrid, true},
      {"negative origin x", {-0.01, 0.78, 0.05, 0.07, 0.04, 0.06}, false},
      {"negative origin y", {0.7, -0.01, 0.05, 0.07, 0.04, 0.06}, false},
      {"cell too narrow", {0.7, 0.78, 0.05, 0.07, 0.005, 0.06}, false},
      {"cell too low", {0.7, 0.78, 0.05, 0.07, 0.04, 0.005}, false},
      {"right edge exactly 1", {0.75, 0.5, 0.05, 0.07, 0.1, 0.06}, true},
      {"past the right edge", {0.76, 0.5, 0.05, 0.07, 0.1, 0.06}, false},
      {"third row may reach 1.02", {0.5, 0.8, 0.05, 0.08, 0.06, 0.06}, true},
      {"past 1.02", {0.5, 0.8, 0.05, 0.09, 0.06, 0.06}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsGridUsable(c.grid), c.usable) << c.label;
}

}  // namespace
}  // namespace tovra
