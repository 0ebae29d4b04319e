#pragma once

#include <cmath>
#include <cstdint>

namespace tovra {

// Halves round away from zero (2.5 -> 3, -2.5 -> -3): the one rounding of every
// scaled pixel measure, so the layout, the capture and the window agree.
inline int32_t RoundHalfAway(double value) {
  return static_cast<int32_t>(std::lround(value));
}

}  // namespace tovra
