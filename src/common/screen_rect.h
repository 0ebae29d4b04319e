#pragma once

#include <algorithm>
#include <cstdint>

namespace tovra {

// A rectangle in screen pixels; right and bottom exclusive.
struct ScreenRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool operator==(const ScreenRect&) const = default;
};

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
