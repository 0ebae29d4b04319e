#pragma once

#include <algorithm>
#include <cstdint>

namespace tovra {

// Left, top, right, bottom in pixels; right and bottom are exclusive, as in GDI.
struct PixelRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const PixelRect&) const = default;
};

// On the screen: the game's client area, the capture area, our windows.
using ScreenRect = PixelRect;

// Empty results come out with right <= left or bottom <= top.
inline ScreenRect Intersect(const ScreenRect& a, const ScreenRect& b) {
  return ScreenRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                    std::min(a.bottom, b.bottom)};
}

inline bool Intersects(const ScreenRect& a, const ScreenRect& b) {
  return !a.IsEmpty() && !b.IsEmpty() && !Intersect(a, b).IsEmpty();
}

// An opaque window of the platform; 0 is no window.
using WindowId = uint64_t;

}  // namespace tovra
