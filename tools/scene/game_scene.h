#pragma once

#include <cstdint>
#include <vector>

#include "detect/grid_geometry.h"
#include "detect/pixel_image.h"

namespace tovra::tools {

// A made-up screenshot of the game during hero selection: busy terrain, the
// stone console at the bottom, the dark command card with its cells, and
// portraits in the chosen cells.
struct SceneOptions {
  int32_t width = 1920;
  int32_t height = 1080;  // the whole file, band included
  int32_t bandRows = 0;   // flat title band on top; the grid refers to the rest
  uint32_t bandColor = 0xFF2B3440;
  GridGeometry grid{};
  std::vector<int> portraitCells;  // candidate cells 0-7 that show a portrait
  bool commandButtons = true;      // random/reroll/skin icons in cells 8-10
  uint32_t seed = 1;
};

// portraits[k] is drawn in portraitCells[k] (cycling when fewer are given);
// buttonIcons are drawn in cells 9 and 10 when given.
PixelImage RenderGameScene(const SceneOptions& options, const std::vector<const PixelImage*>& portraits,
                           const std::vector<const PixelImage*>& buttonIcons = {});

// Bilinear resize, used to place 64 x 64 portraits into cells of any size.
PixelImage ResizeImage(const PixelImage& source, int32_t width, int32_t height);

// Fills the rectangle of an image (clipped) with one colour.
void FillRect(PixelImage& image, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t color);

}  // namespace tovra::tools
