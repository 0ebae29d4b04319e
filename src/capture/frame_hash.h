#pragma once

#include <cstdint>

#include "common/fnv64.h"
#include "detect/pixel_image.h"

namespace tovra {

inline constexpr uint64_t kFrameHashSeed = kFnvSeed;
inline constexpr uint64_t kFrameHashPrime = kFnvPrime;

// Change detection over a 32 x 32 sample grid; only the top five bits of each
// colour channel count, never alpha, so capture noise does not look like change.
uint64_t FrameHash(const PixelImage& image);
uint64_t FrameHash(int32_t width, int32_t height, const uint32_t* pixels);

}  // namespace tovra
