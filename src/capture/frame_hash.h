#pragma once

#include <cstdint>

#include "detect/pixel_image.h"

namespace tovra {

inline constexpr uint64_t kFrameHashSeed = 0x14650FB0739D0383ull;
inline constexpr uint64_t kFrameHashPrime = 0x100000001B3ull;

// Change detection over a 32 x 32 sample grid; only the top five bits of each
// colour channel count, never alpha, so capture noise does not look like change.
uint64_t FrameHash(const PixelImage& image);
uint64_t FrameHash(int32_t width, int32_t height, const uint32_t* pixels);

}  // namespace tovra
