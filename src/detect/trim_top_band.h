#pragma once

#include "detect/pixel_image.h"

namespace tovra {

// Drops a flat title bar or letterbox strip (16 to 69 rows) from the top of a
// screenshot file, so that grid fractions refer to the game's client area.
PixelImage TrimTopBand(PixelImage image);

}  // namespace tovra
