/*
 * Paints a game-like frame into a row-major buffer of opaque 0xAARRGGBB pixels, from the lowest
 * layer to the highest: terrain, discs for units, console, command card, cell frames, portraits,
 * buttons and last the band over the top rows. Later layers overwrite earlier ones, so the order
 * of the steps decides what stays visible. Positions are worked out for the game area below the
 * band and shifted down when drawn. Variation comes from Hash over positions or indexes and the
 * seed, so equal inputs give equal pictures.
 */
#include "scene/game_scene.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tovra::tools {
namespace {

uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// Clamping keeps each channel in its own eight bits: Rgb(-5, 300, 30) gives 0xFF00FF1E.
uint32_t Rgb(int r, int g, int b) {
  auto c = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  return 0xFF000000u | (c(r) << 16) | (c(g) << 8) | c(b);
}

// Smooth value noise in [0, 1].
double ValueNoise(double x, double y, uint32_t seed) {
  const int xi = static_cast<int>(std::floor(x));
  const int yi = static_cast<int>(std::floor(y));
  const double fx = x - xi, fy = y - yi;
  // Neighbouring squares compute the same value for a shared corner, so the noise joins without
  // seams.
  auto corner = [&](int cx, int cy) {
    return (Hash(static_cast<uint32_t>(cx) * 73856093u ^ static_cast<uint32_t>(cy) * 19349663u ^ seed) & 0xFFFF) /
           65535.0;
  };
  // These weights have zero slope at both ends, which hides the lattice lines; 0.25 becomes
  // 0.15625.
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const double a = corner(xi, yi) + (corner(xi + 1, yi) - corner(xi, yi)) * sx;
  const double b = corner(xi, yi + 1) + (corner(xi + 1, yi + 1) - corner(xi, yi + 1)) * sx;
  return a + (b - a) * sy;
}

void DrawDisc(PixelImage& image, int32_t cx, int32_t cy, int32_t radius, uint32_t color) {
  for (int32_t y = std::max(0, cy - radius); y <= std::min(image.height - 1, cy + radius); ++y) {
    for (int32_t x = std::max(0, cx - radius); x <= std::min(image.width - 1, cx + radius); ++x) {
      const int64_t dx = x - cx, dy = y - cy;
      // Compared in 64 bits so a large radius doesn't overflow. The rim counts: with radius 2,
      // offset (2,0) is inside and (2,1) is not.
      if (dx * dx + dy * dy <= static_cast<int64_t>(radius) * radius) {
        image.pixels[static_cast<size_t>(y) * image.width + x] = color;
      }
    }
  }
}

// Copies without blending: source alpha is replaced by full opacity, and pixels that fall outside
// the target are skipped.
void Blit(PixelImage& image, const PixelImage& source, int32_t left, int32_t top) {
  for (int32_t y = 0; y < source.height; ++y) {
    const int32_t ty = top + y;
    if (ty < 0 || ty >= image.height) continue;
    for (int32_t x = 0; x < source.width; ++x) {
      const int32_t tx = left + x;
      if (tx < 0 || tx >= image.width) continue;
      image.pixels[static_cast<size_t>(ty) * image.width + tx] =
          0xFF000000u | source.pixels[static_cast<size_t>(y) * source.width + x];
    }
  }
}

// A "?" die for the random button, drawn as blocks so it works at any size.
PixelImage RandomButtonIcon(int32_t w, int32_t h) {
  PixelImage icon{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, Rgb(70, 52, 30))};
  FillRect(icon, w / 6, h / 6, w - w / 6, h - h / 6, Rgb(200, 170, 90));
  const uint32_t ink = Rgb(50, 30, 10);
  // Shapes are fractions of the size: at 60 by 60 this top bar spans 18 to 42 across and 15 to 20
  // down.
  FillRect(icon, w * 3 / 10, h * 3 / 12, w * 7 / 10, h * 4 / 12, ink);
  FillRect(icon, w * 6 / 10, h * 3 / 12, w * 7 / 10, h * 6 / 12, ink);
  FillRect(icon, w * 45 / 100, h * 5 / 12, w * 7 / 10, h * 6 / 12, ink);
  FillRect(icon, w * 45 / 100, h * 5 / 12, w * 55 / 100, h * 7 / 12, ink);
  FillRect(icon, w * 45 / 100, h * 8 / 12, w * 55 / 100, h * 9 / 12, ink);
  return icon;
}

}  // namespace

// right and bottom are exclusive, so adjoining rectangles don't overlap. An inverted rectangle
// draws nothing.
void FillRect(PixelImage& image, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t color) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, image.width);
  bottom = std::min(bottom, image.height);
  for (int32_t y = top; y < bottom; ++y) {
    std::fill_n(image.pixels.begin() + static_cast<ptrdiff_t>(y) * image.width + left, std::max(0, right - left),
                color);
  }
}

PixelImage ResizeImage(const PixelImage& source, int32_t width, int32_t height) {
  PixelImage out{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
  if (!source.IsValid() || width <= 0 || height <= 0) return {};
  for (int32_t y = 0; y < height; ++y) {
    // Maps pixel centres to pixel centres: shrinking 4 rows to 2 reads at 0.5 and 2.5. Enlarging 2
    // to 4 would start at -0.25, so the clamp holds it at the edge.
    const double sy = std::clamp((y + 0.5) * source.height / height - 0.5, 0.0, source.height - 1.0);
    const int32_t y0 = static_cast<int32_t>(sy);
    const int32_t y1 = std::min(y0 + 1, source.height - 1);
    const double fy = sy - y0;
    for (int32_t x = 0; x < width; ++x) {
      const double sx = std::clamp((x + 0.5) * source.width / width - 0.5, 0.0, source.width - 1.0);
      const int32_t x0 = static_cast<int32_t>(sx);
      const int32_t x1 = std::min(x0 + 1, source.width - 1);
      const double fx = sx - x0;
      auto at = [&](int32_t px, int32_t py) { return source.pixels[static_cast<size_t>(py) * source.width + px]; };
      uint32_t result = 0xFF000000u;
      // Blue, green and red are blended apart, since mixing packed values would carry between
      // channels. The weights add up to 1, so each result stays within 0 to 255.
      for (int shift = 0; shift <= 16; shift += 8) {
        auto ch = [&](uint32_t p) { return static_cast<double>((p >> shift) & 0xFF); };
        const double top = ch(at(x0, y0)) * (1 - fx) + ch(at(x1, y0)) * fx;
        const double bottom = ch(at(x0, y1)) * (1 - fx) + ch(at(x1, y1)) * fx;
        result |= static_cast<uint32_t>(std::lround(top * (1 - fy) + bottom * fy)) << shift;
      }
      out.pixels[static_cast<size_t>(y) * width + x] = result;
    }
  }
  return out;
}

PixelImage RenderGameScene(const SceneOptions& o, const std::vector<const PixelImage*>& portraits,
                           const std::vector<const PixelImage*>& buttonIcons) {
  if (o.width <= 0 || o.height <= 0) return {};
  // A band taller than the image covers all of it and leaves gameH at 0, so the steps below must
  // cope with an empty game area.
  const int32_t band = std::clamp(o.bandRows, 0, o.height);
  PixelImage image{o.width, o.height, std::vector<uint32_t>(static_cast<size_t>(o.width) * o.height)};
  const int32_t gameH = o.height - band;
  const int32_t gameW = o.width;

  // Terrain: two octaves of noise for grass and dirt, plus per-pixel grain so
  // that no top row of the game looks like a flat title bar.
  for (int32_t y = 0; y < gameH; ++y) {
    for (int32_t x = 0; x < gameW; ++x) {
      // The weights sum to 1, keeping n in [0, 1] for the thresholds below. The finer octave has
      // its own seed so it doesn't repeat the pattern of the first.
      const double n =
          0.65 * ValueNoise(x / 90.0, y / 90.0, o.seed) + 0.35 * ValueNoise(x / 23.0, y / 23.0, o.seed + 7);
      // Gives -20 to 20; Rgb clamps whatever leaves the channel range.
      const int grain = static_cast<int>(Hash(static_cast<uint32_t>(y * 7919 + x) ^ o.seed) % 41) - 20;
      int r = 0, g = 0, b = 0;
      if (n < 0.45) {  // grass
        r = 40 + static_cast<int>(n * 60), g = 90 + static_cast<int>(n * 120), b = 30;
      } else if (n < 0.6) {  // dirt
        r = 120 + static_cast<int>(n * 40), g = 95 + static_cast<int>(n * 30), b = 60;
      } else {  // stone
        r = g = b = 110 + static_cast<int>(n * 70);
      }
      image.pixels[static_cast<size_t>(y + band) * o.width + x] = Rgb(r + grain, g + grain, b + grain);
    }
  }
  // Units and trees scattered over the field.
  const int units = std::max(8, gameW * gameH / 20000);
  for (int i = 0; i < units; ++i) {
    const uint32_t h = Hash(static_cast<uint32_t>(i) * 2654435761u ^ o.seed);
    const int32_t cx = static_cast<int32_t>(h % static_cast<uint32_t>(gameW));
    // Centres stay in the upper three quarters of the game. The max avoids a modulo by zero when
    // the band leaves no game rows.
    const int32_t cy = band + static_cast<int32_t>((h >> 8) % static_cast<uint32_t>(std::max(1, gameH * 3 / 4)));
    const int32_t radius = std::max(2, gameH / 120 + static_cast<int32_t>((h >> 20) % 6));
    static const uint32_t kColors[] = {Rgb(200, 30, 30),  Rgb(30, 60, 220),  Rgb(20, 120, 30),
                                       Rgb(230, 200, 40), Rgb(120, 40, 160), Rgb(240, 240, 240)};
    DrawDisc(image, cx, cy, radius, kColors[(h >> 4) % 6]);
  }

  // Console: dark stone along the bottom quarter.
  const int32_t consoleTop = band + static_cast<int32_t>(gameH * 0.76);
  for (int32_t y = consoleTop; y < o.height; ++y) {
    for (int32_t x = 0; x < gameW; ++x) {
      const int v = 45 + static_cast<int>(ValueNoise(x / 12.0, y / 12.0, o.seed + 3) * 30);
      image.pixels[static_cast<size_t>(y) * o.width + x] = Rgb(v + 8, v + 4, v);
    }
  }

  // Command card: nearly black, from cell 0 to cell 11 with a margin.
  const CellRectangle first = CellRect(gameW, gameH, 0, o.grid);
  const CellRectangle last = CellRect(gameW, gameH, 11, o.grid);
  const int32_t margin = std::max(2, (first.right - first.left) / 10);
  for (int32_t y = std::max(0, first.top - margin); y < std::min(gameH, last.bottom + margin); ++y) {
    for (int32_t x = std::max(0, first.left - margin); x < std::min(gameW, last.right + margin); ++x) {
      const int v = 3 + static_cast<int>(Hash(static_cast<uint32_t>(y * 31 + x) ^ o.seed) % 6);
      image.pixels[static_cast<size_t>(y + band) * o.width + x] = Rgb(v, v, v + 2);
    }
  }
  // Cell frames: a thin lighter line on the edges, outside the part detection samples.
  for (int i = 0; i < 12; ++i) {
    const CellRectangle r = CellRect(gameW, gameH, i, o.grid);
    const uint32_t frame = Rgb(38, 36, 30);
    FillRect(image, r.left, band + r.top, r.right, band + r.top + 1, frame);
    FillRect(image, r.left, band + r.bottom - 1, r.right, band + r.bottom, frame);
    FillRect(image, r.left, band + r.top, r.left + 1, band + r.bottom, frame);
    FillRect(image, r.right - 1, band + r.top, r.right, band + r.bottom, frame);
  }

  for (size_t k = 0; k < o.portraitCells.size() && !portraits.empty(); ++k) {
    const int cell = o.portraitCells[k];
    const PixelImage* portrait = portraits[k % portraits.size()];
    // Cells 8 and up are left to the buttons. A skipped entry still uses up its index, so the
    // other cells keep their portraits.
    if (cell < 0 || cell > 7 || portrait == nullptr) continue;
    const CellRectangle r = CellRect(gameW, gameH, cell, o.grid);
    Blit(image, ResizeImage(*portrait, r.right - r.left, r.bottom - r.top), r.left, band + r.top);
  }
  if (o.commandButtons) {
    for (int cell = 8; cell <= 10; ++cell) {
      const CellRectangle r = CellRect(gameW, gameH, cell, o.grid);
      const int32_t w = r.right - r.left, h = r.bottom - r.top;
      if (w <= 0 || h <= 0) continue;
      const size_t icon = static_cast<size_t>(cell - 9);
      // Cell 8 wraps icon to a huge value and always gets the die; cells 9 and 10 map to icons 0
      // and 1. A missing or null icon also falls back to the die.
      if (cell >= 9 && icon < buttonIcons.size() && buttonIcons[icon] != nullptr) {
        Blit(image, ResizeImage(*buttonIcons[icon], w, h), r.left, band + r.top);
      } else {
        Blit(image, RandomButtonIcon(w, h), r.left, band + r.top);
      }
    }
  }
  // Drawn last to cover discs that reach above the game: one centred on its first row with radius
  // 9 spills 9 rows up.
  FillRect(image, 0, 0, o.width, band, o.bandColor);
  return image;
}

}  // namespace tovra::tools
