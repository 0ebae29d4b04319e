#pragma once

#include <cstdint>
#include <vector>

#include "detect/grid_geometry.h"
#include "detect/pixel_image.h"

namespace tovra {

// One command-card cell judged to hold a portrait, cut out as its own pixels.
struct SlotImage {
  int32_t slot = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
};

struct DetectionResult {
  std::vector<SlotImage> slots;  // ascending slot order
  double elapsedMs = 0.0;
};

// Cuts out every candidate cell (0-7) that is bright enough to hold a portrait.
// Cells that stick out of the image are skipped, never clipped.
DetectionResult DetectSlots(const PixelImage& image, const GridGeometry& grid);

// The same on a black canvas of canvasWidth x canvasHeight with `image` at
// (offsetX, offsetY): a capture of part of the game judged by the fractions of
// its whole client area, without building the canvas.
DetectionResult DetectSlotsPlaced(const PixelImage& image, int32_t canvasWidth, int32_t canvasHeight, int32_t offsetX,
                                  int32_t offsetY, const GridGeometry& grid);

}  // namespace tovra
