#pragma once

#include <cstdint>
#include <vector>

namespace tovra {

// A raster of 0xAARRGGBB pixels, top row first, stride == width.
// The empty image is every producer's failure value.
struct PixelImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;

  bool IsValid() const {
    return width > 0 && height > 0 && pixels.size() == static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  }
};

inline uint32_t PixelRed(uint32_t p) {
  return (p >> 16) & 0xFF;
}
inline uint32_t PixelGreen(uint32_t p) {
  return (p >> 8) & 0xFF;
}
inline uint32_t PixelBlue(uint32_t p) {
  return p & 0xFF;
}

}  // namespace tovra
