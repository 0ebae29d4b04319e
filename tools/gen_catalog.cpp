// Makes the portrait catalog blob (assets/hero_catalog.bin): one 64 x 64 RGB
// PNG per hero, each in its own colours with its code drawn large, and the
// three command-button icons. Re-running it gives the same blob for the same font.
//
//   gen_catalog OUTPUT.bin [--font FILE.ttf|.ttc] [--sheet SHEET.png]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "detect/pixel_image.h"
#include "scene/image_write.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

#include "scene/ttf_font.h"
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

using tovra::PixelImage;

// Order matters: the position in this list sets a hero's hue, brightness and motif in HeroPicture.
// Inserting or removing a code redraws every hero after it; appending leaves the others as they
// were.
const char* const kHeroCodes[] = {
    "H906", "Huth", "Hjai", "Odrt", "N017", "N01W", "H084", "U007", "UC01", "U008",  "Edmm", "Aimp", "E002", "E01B",
    "E01P", "Obla", "O016", "Nbrn", "Nrob", "N01O", "N013", "N00B", "N0EI", "Hpal2", "H00E", "H00G", "H00F", "H00I",
    "H00U", "H06W", "H919", "H9AQ", "H930", "Ekee", "H91Y", "H95Q", "H91V", "H91R",  "H91I", "H91E", "H95K", "H95O",
    "H91B", "H90Y", "H915", "H90Z", "H9A8", "H90U", "H90R", "H978", "H90M", "H90J",  "H90A", "H95I", "H95P", "Hmbr",
    "Hvwd", "Hvsh", "H999", "Ogrh", "Opgh", "Orkn", "H95R", "H97R", "Emns", "Eevi",  "H95X", "Naka", "EC57", "NC00",
    "H95C", "HC49", "HC92", "H000", "O00P", "UC11", "UC60", "UC76", "E005", "H001",  "H921", "H938", "H95M", "H931",
    "H00T", "H06S", "H927", "Ucrl", "Udea", "Udre", "H961", "U00K", "UC42", "H96C",  "U000", "U00A", "U00E", "UC91",
    "U00F", "Hblm", "H93R", "H008", "H00N", "H00Q", "H00R", "H07I", "Npbm", "Nfir",  "N01V", "N00R", "Emoo", "H90P",
    "EC77", "EC45", "H9CW", "E01A", "H91S", "H96F", "H96O", "Ofar", "Oshd", "Otch",  "H964", "O015"};
constexpr int kHeroCount = sizeof(kHeroCodes) / sizeof(kHeroCodes[0]);
// Stops the build when a code is added or lost by accident; a deliberate change has to update the
// number.
static_assert(kHeroCount == 124);

// Overrides for the catalog text, matched by exact code in main. A hero with no row here is named
// by its code and has no aliases. Several aliases share one string, which is stored as it stands.
struct Telling {
  const char* code;
  const char* name;
  const char* aliases;
};
const Telling kTelling[] = {
    {"H906", "精灵守卫", ""},
    {"Huth", "熊战士", "熊战士[机甲女版]"},
    {"Odrt", "预言者", "圣骑士"},
    {"Hpal2", "Hpal2", "圣教军 / 圣教军[天使玩偶]"},
};

// Drawing happens on a 4x canvas of floats and is box-filtered down, which
// gives clean anti-aliased edges without a graphics library.
constexpr int kSize = 64;
// Sixteen canvas cells make up each final pixel, so the canvas is 256 cells a side.
constexpr int kSuper = 4;
constexpr int kCanvas = kSize * kSuper;

// Channels run from 0 to 1, unlike the packed bytes that Resolve produces. There is no alpha: the
// pictures are opaque.
struct Color {
  double r, g, b;
};

struct Canvas {
  std::vector<Color> px = std::vector<Color>(kCanvas * kCanvas, Color{0, 0, 0});
  // No bounds check: callers keep x and y within 0..255.
  Color& at(int x, int y) { return px[static_cast<size_t>(y) * kCanvas + x]; }
  // Paints colour where inside(x, y) holds, in canvas units of 0..64.
  template <typename Inside>
  void Paint(const Color& c, double alpha, Inside inside) {
    for (int y = 0; y < kCanvas; ++y) {
      for (int x = 0; x < kCanvas; ++x) {
        // Cell centres in final-picture units: x = 0 gives 0.125 and x = 255 gives 63.875. Shapes
        // can so be written in 0..64 whatever kSuper is.
        const double u = (x + 0.5) / kSuper, v = (y + 0.5) / kSuper;
        if (!inside(u, v)) continue;
        Color& p = at(x, y);
        // Moves each channel the given share of the way to c: alpha 1 replaces the old colour,
        // 0.35 lets most of it show through.
        p.r += (c.r - p.r) * alpha, p.g += (c.g - p.g) * alpha, p.b += (c.b - p.b) * alpha;
      }
    }
  }
  PixelImage Resolve() const {
    PixelImage out{kSize, kSize, std::vector<uint32_t>(kSize * kSize)};
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        double r = 0, g = 0, b = 0;
        for (int sy = 0; sy < kSuper; ++sy) {
          for (int sx = 0; sx < kSuper; ++sx) {
            const Color& c = px[static_cast<size_t>(y * kSuper + sy) * kCanvas + x * kSuper + sx];
            r += c.r, g += c.g, b += c.b;
          }
        }
        const double n = kSuper * kSuper;
        // Averages the block, then scales to a byte. An edge pixel with 8 of its 16 cells white on
        // black gives 8 / 16 * 255 = 127.5, rounded to 128; this averaging is what smooths the
        // hard-edged shapes.
        auto q = [&](double v) { return static_cast<uint32_t>(std::clamp(std::lround(v / n * 255), 0L, 255L)); };
        out.pixels[static_cast<size_t>(y) * kSize + x] = 0xFF000000u | (q(r) << 16) | (q(g) << 8) | q(b);
      }
    }
    return out;
  }
};

// Takes the hue in degrees, with s and v from 0 to 1.
Color Hsv(double h, double s, double v) {
  // Callers pass hues far beyond a full turn, so they are wrapped first; fmod keeps the sign,
  // hence the correction for negative values.
  h = std::fmod(h, 360.0);
  if (h < 0) h += 360;
  // c is the spread between strongest and weakest channel, x the middle channel, and m the grey
  // added to all three. Pure yellow, h = 60 with s = v = 1, gives c = 1, x = 1, m = 0, so red and
  // green are both 1.
  const double c = v * s, x = c * (1 - std::fabs(std::fmod(h / 60, 2) - 1)), m = v - c;
  double r = 0, g = 0, b = 0;
  if (h < 60)
    r = c, g = x;
  else if (h < 120)
    r = x, g = c;
  else if (h < 180)
    g = c, b = x;
  else if (h < 240)
    g = x, b = c;
  else if (h < 300)
    r = x, b = c;
  else
    r = c, b = x;
  return {r + m, g + m, b + m};
}

// The icon codes' letters, fitted into a box on the supersampled canvas.
class Font : public tovra::tools::TtfFont {
 public:
  // Coverage mask of text on the canvas, centred at (cx, cy), at most maxW x maxH canvas units.
  std::vector<float> Mask(const std::string& text, double cx, double cy, double maxW, double maxH) {
    std::vector<float> mask(kCanvas * kCanvas, 0.f);
    // Starts from the tallest size allowed, which for a height of 30 is 120 cells, and lets the
    // width check below reduce it.
    float scale = stbtt_ScaleForPixelHeight(&Info(), static_cast<float>(maxH * kSuper));
    auto width = [&](float s) {
      double w = 0;
      for (char ch : text) w += Advance(ch, s);
      return w;
    };
    // Shrinks by the exact ratio of excess. With a limit of 58 * 4 = 232 cells, a code measuring
    // 290 is scaled by 0.8. Short codes are not enlarged to fill the width.
    if (width(scale) > maxW * kSuper) scale *= static_cast<float>(maxW * kSuper / width(scale));
    // Centre on the cap height rather than the font box, so codes sit in the middle.
    const double capHeight = LetterTop('H') * scale;
    Layout(text, scale, cx * kSuper - width(scale) / 2, cy * kSuper + capHeight / 2, 0,
           [&](const unsigned char* bitmap, int w, int h, int left, int top) {
             for (int y = 0; y < h; ++y) {
               for (int x = 0; x < w; ++x) {
                 const int px = left + x;
                 const int py = top + y;
                 // The mask is written directly, so parts of a glyph beyond the canvas have to be
                 // skipped here.
                 if (px < 0 || py < 0 || px >= kCanvas || py >= kCanvas) continue;
                 // Keeps the stronger value where glyph boxes overlap; plain assignment would let
                 // the empty margin of one letter cut into its neighbour.
                 mask[static_cast<size_t>(py) * kCanvas + px] =
                     std::max(mask[static_cast<size_t>(py) * kCanvas + px], bitmap[y * w + x] / 255.f);
               }
             }
           });
    return mask;
  }
};

// Blends c in wherever the mask, widened by grow cells in each direction, has coverage. Only the
// canvas changes, so one mask can serve several passes.
void ApplyMask(Canvas& canvas, const std::vector<float>& mask, const Color& c, int grow) {
  for (int y = 0; y < kCanvas; ++y) {
    for (int x = 0; x < kCanvas; ++x) {
      float m = 0;
      // Takes the maximum over a square around the cell: grow 5 looks at 11 x 11 cells and
      // thickens the letters by 5 cells, or 1.25 final pixels, on each side. Grow 0 reads just the
      // cell itself. The cost rises with the square of grow.
      for (int dy = -grow; dy <= grow; ++dy) {
        for (int dx = -grow; dx <= grow; ++dx) {
          const int sx = x + dx, sy = y + dy;
          if (sx < 0 || sy < 0 || sx >= kCanvas || sy >= kCanvas) continue;
          m = std::max(m, mask[static_cast<size_t>(sy) * kCanvas + sx]);
        }
      }
      if (m <= 0) continue;
      Color& p = canvas.at(x, y);
      p.r += (c.r - p.r) * m, p.g += (c.g - p.g) * m, p.b += (c.b - p.b) * m;
    }
  }
}

// Covers the outer 2 final pixels on each side at full strength. The pictures call it last so that
// no shape runs over the border.
void Frame(Canvas& canvas, const Color& c) {
  canvas.Paint(c, 1.0, [](double u, double v) { return u < 2 || v < 2 || u > 62 || v > 62; });
}

// Builds the picture in layers: gradient, motif, dark outline, white code, frame. Everything but
// the text comes from index, so a given position looks the same on each run.
PixelImage HeroPicture(int index, const std::string& code, Font& font) {
  Canvas canvas;
  // Golden-angle hues with alternating brightness keep neighbours apart.
  const double hue = index * 137.508;
  // The value is 0.45 for indexes 0 to 2 and 0.70 for 3 to 5, then repeats. This has the same
  // period of six as the motif, so the first three motifs appear on the darker ground and the
  // others on the brighter one.
  const Color a = Hsv(hue, 0.70, 0.45 + 0.25 * ((index / 3) % 2));
  const Color b = Hsv(hue + 35, 0.85, 0.18);
  for (int y = 0; y < kCanvas; ++y) {
    for (int x = 0; x < kCanvas; ++x) {
      // Runs along the diagonal, from 0 at the top left to 510 / 512 at the bottom right.
      const double t = std::clamp((x + y) / (2.0 * kCanvas), 0.0, 1.0);
      canvas.at(x, y) = {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
    }
  }
  // Half a turn from the ground's hue, so the motif stands out on any hero's colour.
  const Color motif = Hsv(hue + 180, 0.45, 0.95);
  switch (index % 6) {
    case 0:
      canvas.Paint(motif, 0.35, [](double u, double v) { return std::hypot(u - 32, v - 32) < 24; });
      break;
    case 1:
      canvas.Paint(motif, 0.35, [](double u, double v) { return std::fabs(u - 32) + std::fabs(v - 32) < 28; });
      break;
    case 2:
      // Cuts u + v into bands of 8 and paints every other one, giving diagonal stripes.
      canvas.Paint(motif, 0.35, [](double u, double v) { return static_cast<int>((u + v) / 8) % 2 == 0; });
      break;
    case 3:
      canvas.Paint(motif, 0.40, [](double u, double v) {
        const double d = std::hypot(u - 32, v - 32);
        return d > 17 && d < 27;
      });
      break;
    case 4:
      canvas.Paint(motif, 0.35,
                   [](double u, double v) { return v > 8 && v < 58 && std::fabs(u - 32) < (v - 8) * 0.55; });
      break;
    default:
      canvas.Paint(motif, 0.35, [](double u, double v) { return std::fabs(u - 32) < 7 || std::fabs(v - 32) < 7; });
      break;
  }
  // The mask is made once and used for both passes, so outline and letters line up exactly.
  const std::vector<float> mask = font.Mask(code, 32, 33, 58, 30);
  // The widened dark copy must go down first; painted second, it would cover the white letters. It
  // keeps the code readable over light motifs.
  ApplyMask(canvas, mask, {0.05, 0.05, 0.08}, 5);
  ApplyMask(canvas, mask, {1, 1, 1}, 0);
  Frame(canvas, Hsv(hue, 0.5, 0.15));
  return canvas.Resolve();
}

// Curved double arrow: the reroll button.
PixelImage RerollIcon() {
  Canvas canvas;
  // A test that is true everywhere floods the canvas with the ground colour.
  canvas.Paint({0.05, 0.22, 0.30}, 1.0, [](double, double) { return true; });
  const Color gold{0.98, 0.80, 0.25};
  auto arc = [](double u, double v, double from, double to) {
    const double d = std::hypot(u - 32, v - 32);
    // As v grows downwards, angles run clockwise from the right: 90 is the bottom, 270 the top.
    double ang = std::atan2(v - 32, u - 32) * 180 / M_PI;
    // atan2 returns -180 to 180; shifting the negative half gives 0 to 360, which the from and to
    // limits expect.
    if (ang < 0) ang += 360;
    return d > 15 && d < 22 && ang >= from && ang <= to;
  };
  // Two arcs of 150 degrees leave gaps of 30 centred on the right and the left. One call cannot
  // span 0 degrees, because from must not exceed to.
  canvas.Paint(gold, 1.0, [&](double u, double v) { return arc(u, v, 200, 350) || arc(u, v, 20, 170); });
  // Arrow heads at the ends of both arcs, pointing along the turn.
  canvas.Paint(gold, 1.0, [](double u, double v) {
    return v > 26 && v < 40 && u > 44 && u < 60 && (v - 26) < (u - 44) * 0.9 && (40 - v) < (u - 44) * 0.9 + 0 &&
           u < 60 - std::fabs(v - 33) * 0.1 && std::fabs(v - 33) < 7 - (u - 52) * 0.9;
  });
  canvas.Paint(gold, 1.0, [](double u, double v) {
    return v > 24 && v < 38 && u > 4 && u < 20 && std::fabs(v - 31) < 7 - (12 - u) * 0.9;
  });
  Frame(canvas, {0.6, 0.5, 0.2});
  return canvas.Resolve();
}

// A shirt with a sparkle: the skin button.
PixelImage SkinIcon() {
  Canvas canvas;
  canvas.Paint({0.28, 0.08, 0.36}, 1.0, [](double, double) { return true; });
  const Color cloth{0.95, 0.72, 0.95};
  canvas.Paint(cloth, 1.0, [](double u, double v) {
    const bool body = u > 20 && u < 44 && v > 18 && v < 54;
    const bool sleeves = v > 18 && v < 32 && u > 8 && u < 56 && (v - 18) > std::fabs(u - 32) - 12 - 14 + 0 - 0 &&
                         !(v > 26 && (u < 14 || u > 50));
    // The circle's centre lies 2 above the shirt's top edge at v = 18, so it cuts a shallow
    // neckline down to v = 22.
    const bool collar = std::hypot(u - 32, v - 16) < 6;
    return (body || sleeves) && !collar;
  });
  const Color spark{1.0, 0.95, 0.45};
  canvas.Paint(spark, 1.0, [](double u, double v) {
    const double x = std::fabs(u - 50), y = std::fabs(v - 46);
    // Adding square roots makes the sides curve inwards, giving a four-pointed star. It reaches
    // 2.6 * 2.6 = 6.76 along the axes but only 1.69 in each direction on the diagonals.
    return std::sqrt(x) + std::sqrt(y) < 2.6;
  });
  Frame(canvas, {0.7, 0.4, 0.8});
  return canvas.Resolve();
}

// A sack with a down arrow: quick pick-up.
PixelImage PickupIcon() {
  Canvas canvas;
  canvas.Paint({0.25, 0.16, 0.08}, 1.0, [](double, double) { return true; });
  canvas.Paint({0.80, 0.60, 0.35}, 1.0, [](double u, double v) {
    // Dividing by 1.1 stretches the circle to 16.5 sideways against 15 in height. The neck runs
    // from 26 to 32 and the round part starts at 29, so the two join without a gap.
    return std::hypot((u - 32) / 1.1, v - 44) < 15 || (v > 26 && v < 32 && std::fabs(u - 32) < 5);
  });
  canvas.Paint({0.35, 0.95, 0.45}, 1.0, [](double u, double v) {
    const bool shaft = std::fabs(u - 32) < 3.5 && v > 4 && v < 16;
    // Half as wide as 9 at v = 14, narrowing to a point at v = 24, just above the sack's neck. The
    // shaft runs on to v = 16, so the two parts overlap.
    const bool head = v >= 14 && v < 24 && std::fabs(u - 32) < (24 - v) * 0.9;
    return shaft || head;
  });
  Frame(canvas, {0.6, 0.45, 0.2});
  return canvas.Resolve();
}

// Writes the low byte first by shifting, so the blob does not depend on the byte order of the
// machine that makes it.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// An entry is five 32-bit numbers, 20 bytes, followed by code, name, aliases and picture with no
// terminators or padding. A reader can find the next entry only by adding up the four lengths, so
// their order must match the order of the data.
void AppendEntry(std::vector<uint8_t>& blob, const std::string& code, const std::string& name,
                 const std::string& aliases, const std::vector<uint8_t>& png, bool anchor) {
  PutU32(blob, static_cast<uint32_t>(code.size()));
  // Lengths count bytes, not characters: a name of three Chinese characters takes 9 in UTF-8.
  PutU32(blob, static_cast<uint32_t>(name.size()));
  PutU32(blob, static_cast<uint32_t>(aliases.size()));
  PutU32(blob, static_cast<uint32_t>(png.size()));
  PutU32(blob, anchor ? 1u : 0u);
  blob.insert(blob.end(), code.begin(), code.end());
  blob.insert(blob.end(), name.begin(), name.end());
  blob.insert(blob.end(), aliases.begin(), aliases.end());
  blob.insert(blob.end(), png.begin(), png.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gen_catalog OUTPUT.bin [--font FILE] [--sheet SHEET.png]\n");
    return 2;
  }
  std::string output = argv[1];
  std::string fontPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  std::string sheetPath;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--font") == 0)
      fontPath = argv[i + 1];
    else if (std::strcmp(argv[i], "--sheet") == 0)
      sheetPath = argv[i + 1];
  }
  Font font;
  if (!font.Load(fontPath)) {
    std::fprintf(stderr, "gen_catalog: cannot load font %s (install fonts-wqy-microhei)\n", fontPath.c_str());
    return 1;
  }
  std::vector<PixelImage> pictures;
  // The blob opens with a four-byte mark and the number of entries, and the entries follow
  // directly.
  std::vector<uint8_t> blob = {'T', 'V', 'P', '1'};
  // The 3 stands for the rows of anchors below. Adding an icon there means changing it here and in
  // the final message, or the count will not match the entries.
  PutU32(blob, kHeroCount + 3);
  for (int i = 0; i < kHeroCount; ++i) {
    const std::string code = kHeroCodes[i];
    std::string name = code, aliases;
    // The search does not stop at a match, so if a code were listed twice the later row would win.
    for (const Telling& t : kTelling) {
      if (code == t.code) name = t.name, aliases = t.aliases;
    }
    // Pictures are also kept, in blob order, for the optional sheet.
    pictures.push_back(HeroPicture(i, code, font));
    AppendEntry(blob, code, name, aliases, tovra::tools::EncodePngRgb(pictures.back()), false);
  }
  // Each row pairs a code and name with the function that draws it; these entries carry the anchor
  // flag, which the heroes do not.
  const struct {
    const char* code;
    const char* name;
    PixelImage (*draw)();
  } anchors[] = {{"anchor_reroll", "重选英雄", RerollIcon},
                 {"anchor_skin", "皮肤英雄", SkinIcon},
                 {"anchor_eA63", "快捷拾取", PickupIcon}};
  for (const auto& a : anchors) {
    pictures.push_back(a.draw());
    AppendEntry(blob, a.code, a.name, "", tovra::tools::EncodePngRgb(pictures.back()), true);
  }
  if (!tovra::tools::WriteBytes(output, blob)) {
    std::fprintf(stderr, "gen_catalog: cannot write %s\n", output.c_str());
    return 1;
  }
  if (!sheetPath.empty()) {
    // A contact sheet, 16 pictures a row, for looking the data over.
    const int cols = 16, rows = (static_cast<int>(pictures.size()) + cols - 1) / cols;
    // Cells are 66 wide for 64 pixel pictures, leaving a black pixel on every side of each one.
    PixelImage sheet{cols * 66, rows * 66,
                     std::vector<uint32_t>(static_cast<size_t>(cols * 66) * rows * 66, 0xFF000000u)};
    for (size_t k = 0; k < pictures.size(); ++k) {
      // Picture 17 falls in column 1, row 1, so its top left corner is at (67, 67).
      const int ox = static_cast<int>(k % cols) * 66 + 1, oy = static_cast<int>(k / cols) * 66 + 1;
      for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
          sheet.pixels[static_cast<size_t>(oy + y) * sheet.width + ox + x] = pictures[k].pixels[y * kSize + x];
        }
      }
    }
    tovra::tools::WriteBytes(sheetPath, tovra::tools::EncodePngRgb(sheet));
  }
  std::printf("gen_catalog: %d entries, %zu bytes -> %s\n", kHeroCount + 3, blob.size(), output.c_str());
  return 0;
}
