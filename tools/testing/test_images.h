#pragma once
// Small images for codec tests.
#include <algorithm>
#include <cstdlib>

#include "detect/pixel_image.h"

namespace tovra::testing_support {

// A gradient with every pixel distinct in red/green, opaque.
inline PixelImage TestPattern(int32_t w, int32_t h) {
  PixelImage image{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      image.pixels[static_cast<size_t>(y) * w + x] =
          0xFF000000u | (static_cast<uint32_t>(x * 4) << 16) | (static_cast<uint32_t>(y * 4) << 8) | 0x80u;
    }
  }
  return image;
}

// Largest difference of any colour channel between two images of one size.
inline int WorstChannelError(const PixelImage& a, const PixelImage& b) {
  int worst = 0;
  for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      worst = std::max(worst, std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xFF) -
                                       static_cast<int>((b.pixels[i] >> shift) & 0xFF)));
    }
  }
  return worst;
}

}  // namespace tovra::testing_support
