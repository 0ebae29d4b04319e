/*
 * Folds 1024 sampled pixels, row by row, into one hash; an empty or invalid image yields the bare
 * seed.
 */
#include "capture/frame_hash.h"

#include <algorithm>

namespace tovra {

uint64_t FrameHash(int32_t width, int32_t height, const uint32_t* pixels) {
  uint64_t hash = kFrameHashSeed;
  if (width <= 0 || height <= 0 || pixels == nullptr) return hash;
  for (int64_t i = 0; i < 32; ++i) {
    // Sides shorter than 32 repeat pixels: at height 2, i from 0 to 15 reads row 0, the rest row
    // 1.
    const int64_t y = std::min<int64_t>(height - 1, (height * i) / 32);
    for (int64_t j = 0; j < 32; ++j) {
      const int64_t x = std::min<int64_t>(width - 1, (width * j) / 32);
      hash = FnvMix(hash, pixels[y * width + x] & 0xF8F8F8u);
    }
  }
  return hash;
}

uint64_t FrameHash(const PixelImage& image) {
  if (!image.IsValid()) return kFrameHashSeed;
  return FrameHash(image.width, image.height, image.pixels.data());
}

}  // namespace tovra
