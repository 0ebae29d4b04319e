// Draws the panel logo and the application icon from scratch:
//   gen_branding LOGO.png ICON.ico [--font FILE]
// The logo is a 475 x 190 badge with "TOVRA" on a transparent ground; the
// icon holds 16, 32 and 48 pixel images of a "T" tile. Same inputs, same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

#include "scene/image_write.h"
#include "scene/ttf_font.h"

namespace {

using tovra::PixelImage;

// Channels stay fractional through every layer and are rounded once, in ToImage. Colour is not
// multiplied by alpha, so blending has to weigh it by alpha and divide again.
struct Rgba {
  double r, g, b, a;  // straight colour 0-255, alpha 0-1
};

// Porter-Duff "over" on straight (non-premultiplied) colour.
Rgba Over(const Rgba& top, const Rgba& under) {
  const double a = top.a + under.a * (1 - top.a);
  // Two fully clear inputs give a = 0, and mix would then divide by zero.
  if (a <= 0) return {0, 0, 0, 0};
  // White at alpha 0.5 over a clear pixel gives (255 * 0.5 + 0) / 0.5 = 255 at alpha 0.5, so soft
  // edges keep their full colour and do not darken towards the clear ground.
  auto mix = [&](double t, double u) { return (t * top.a + u * under.a * (1 - top.a)) / a; };
  return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), a};
}

// Coverage of a rounded rectangle at pixel (x, y), 4 x 4 supersampled.
double RoundedCoverage(int x, int y, double left, double top, double right, double bottom, double radius) {
  int inside = 0;
  for (int sy = 0; sy < 4; ++sy) {
    for (int sx = 0; sx < 4; ++sx) {
      // Samples sit at the centres of the sixteen sub-cells: 1/8, 3/8, 5/8 and 7/8 of a pixel.
      const double px = x + (sx + 0.5) / 4;
      const double py = y + (sy + 0.5) / 4;
      if (px < left || px > right || py < top || py > bottom) continue;
      // The nearest point of the inner rectangle that joins the four corner centres. Along
      // straight sides only one axis differs, so the distance test rounds just the corners.
      // std::clamp needs low <= high, so the radius may be at most half of either side.
      const double cx = std::clamp(px, left + radius, right - radius);
      const double cy = std::clamp(py, top + radius, bottom - radius);
      if ((px - cx) * (px - cx) + (py - cy) * (py - cy) <= radius * radius) ++inside;
    }
  }
  return inside / 16.0;
}

// Pixels lie row by row at y * w + x and start fully clear. Drawing goes through Paint, which
// keeps clipping and blending in one place.
class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w) * h, Rgba{0, 0, 0, 0}) {}

  void Paint(int x, int y, const Rgba& colour, double coverage) {
    // Pixels off the canvas are dropped silently, so callers may pass glyphs or shapes that hang
    // over an edge.
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || coverage <= 0) return;
    Rgba c = colour;
    // Coverage acts as extra transparency: an opaque colour on a pixel half covered is blended at
    // alpha 0.5.
    c.a *= std::min(1.0, coverage);
    px_[static_cast<size_t>(y) * w_ + x] = Over(c, px_[static_cast<size_t>(y) * w_ + x]);
  }

  // A framed rounded tile with a vertical gradient.
  void Tile(double inset, double radius, double border, const Rgba& topColour, const Rgba& bottomColour,
            const Rgba& frame) {
    for (int y = 0; y < h_; ++y) {
      // Runs from 0 on the first row to 1 on the last, so the height must be at least 2.
      const double t = static_cast<double>(y) / (h_ - 1);
      const Rgba fill{topColour.r + (bottomColour.r - topColour.r) * t,
                      topColour.g + (bottomColour.g - topColour.g) * t,
                      topColour.b + (bottomColour.b - topColour.b) * t, 1};
      for (int x = 0; x < w_; ++x) {
        const double outer = RoundedCoverage(x, y, inset, inset, w_ - inset, h_ - inset, radius);
        // Shrinking the radius by the border keeps both outlines on the same corner centres. For
        // the logo, 6 + 40 and 12 + 34 both give 46, so the frame is equally wide round the bends.
        const double inner = RoundedCoverage(x, y, inset + border, inset + border, w_ - inset - border,
                                             h_ - inset - border, std::max(0.0, radius - border));
        // The frame fills the whole outer shape and the gradient then covers its middle, leaving
        // only the border visible. In the other order the frame colour would hide the gradient.
        Paint(x, y, frame, outer);
        Paint(x, y, fill, inner);
      }
    }
  }

  PixelImage ToImage() const {
    PixelImage image;
    image.width = w_;
    image.height = h_;
    image.pixels.reserve(px_.size());
    for (const Rgba& c : px_) {
      auto byte = [](double v) { return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
      // Packed as 0xAARRGGBB, so opaque kDeep becomes 0xFF142621. An alpha that rounds to 0 clears
      // the whole word, leaving no stray colour in invisible pixels.
      const uint32_t a = byte(c.a * 255);
      image.pixels.push_back(a == 0 ? 0 : (a << 24) | (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b));
    }
    return image;
  }

  int Width() const { return w_; }
  int Height() const { return h_; }

 private:
  int w_;
  int h_;
  std::vector<Rgba> px_;
};

// The wordmark's and the icon's letters, at a cap height rather than a font size.
class Font : public tovra::tools::TtfFont {
 public:
  // Draws text with its cap height capHeight, centred on (cx, cy); tracking
  // adds space between letters. embolden smears the glyph sideways for weight.
  void Draw(Canvas& canvas, const std::string& text, double capHeight, double cx, double cy, double tracking,
            int embolden, const Rgba& colour) {
    const float scale = static_cast<float>(capHeight / LetterHeight('T'));
    double width = 0;
    // Tracking counts between letters only: five letters at 10 add 40. Counting it after the last
    // one too would push the word 5 pixels left of centre.
    for (size_t i = 0; i < text.size(); ++i) width += Advance(text[i], scale) + (i + 1 < text.size() ? tracking : 0);
    // With y growing downwards, the letters stand half a cap height below the centre: for the
    // logo, 88 + 92 / 2 = 134.
    Layout(text, scale, cx - width / 2, cy + capHeight / 2, tracking,
           [&](const unsigned char* bitmap, int w, int h, int left, int top) {
             for (int y = 0; y < h; ++y) {
               // Each row is widened by embolden because the smear runs to the right, past the
               // bitmap's last column.
               for (int x = 0; x < w + embolden; ++x) {
                 int best = 0;
                 // Takes the strongest of the pixels from x - embolden to x, so an 8 pixel stem
                 // with embolden 5 becomes 13 wide. A maximum, unlike a sum, cannot exceed 255 and
                 // keeps the edges soft.
                 for (int e = 0; e <= embolden; ++e) {
                   const int sx = x - e;
                   if (sx >= 0 && sx < w) best = std::max<int>(best, bitmap[y * w + sx]);
                 }
                 canvas.Paint(left + x, top + y, colour, best / 255.0);
               }
             }
           });
  }
};

// kDeep and kDeeper are the top and bottom of the tile's gradient, kMint the frame and the rule,
// kBright the letters.
const Rgba kDeep{20, 38, 33, 1};
const Rgba kDeeper{12, 22, 20, 1};
const Rgba kMint{155, 215, 173, 1};
const Rgba kBright{238, 242, 238, 1};

PixelImage MakeLogo(Font& font) {
  Canvas canvas(475, 190);
  canvas.Tile(6, 40, 6, kDeep, kDeeper, kMint);
  // 237.5 is half the width. The word is centred at 88, above the middle at 95, to leave room for
  // the rule.
  font.Draw(canvas, "TOVRA", 92, 237.5, 88, 10, 5, kBright);
  // A mint rule under the word, slightly translucent at its ends.
  for (int y = 150; y < 160; ++y) {
    for (int x = 120; x < 356; ++x) {
      // Distance to the nearer end over 24: 0 at x = 120 and x = 355, 0.5 at x = 132, and full
      // strength from x = 144.
      const double fade = std::min(1.0, std::min(x - 120, 355 - x) / 24.0);
      canvas.Paint(x, y, kMint, fade);
    }
  }
  return canvas.ToImage();
}

// Proportions follow the size, but the border and the smear are whole pixels: at 16 the border is
// 1 and the letter is not thickened, since a pixel there is a large share of the tile.
PixelImage MakeIcon(Font& font, int size) {
  Canvas canvas(size, size);
  const double border = size <= 16 ? 1 : 2;
  canvas.Tile(0, size * 0.2, border, kDeep, kDeeper, kMint);
  font.Draw(canvas, "T", size * 0.6, size / 2.0, size / 2.0, 0, size >= 32 ? 1 : 0, kBright);
  return canvas.ToImage();
}

// Low byte first; bits above the sixteenth are dropped.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// An icon directory of 32-bit DIB images (BGRA bottom-up, then an all-clear
// AND mask): the form every icon reader accepts.
std::vector<uint8_t> EncodeIco(const std::vector<PixelImage>& images) {
  // Bodies are built first because the directory in front of them needs their sizes.
  std::vector<std::vector<uint8_t>> bodies;
  for (const PixelImage& image : images) {
    std::vector<uint8_t> body;
    // Mask rows hold one bit per pixel, padded to 4 bytes: widths 16 and 32 take 4 bytes, 48 takes
    // 8.
    const int maskStride = ((image.width + 31) / 32) * 4;
    Put32(body, 40);
    Put32(body, static_cast<uint32_t>(image.width));
    // The height is doubled because it counts the colour rows and the mask rows together.
    Put32(body, static_cast<uint32_t>(image.height * 2));
    Put16(body, 1);
    Put16(body, 32);
    Put32(body, 0);
    Put32(body, static_cast<uint32_t>(image.width * image.height * 4 + maskStride * image.height));
    Put32(body, 0);
    Put32(body, 0);
    Put32(body, 0);
    Put32(body, 0);
    for (int y = image.height - 1; y >= 0; --y) {
      // Written low byte first, 0xAARRGGBB lands as B, G, R, A, so pixels need no reordering.
      for (int x = 0; x < image.width; ++x) Put32(body, image.pixels[static_cast<size_t>(y) * image.width + x]);
    }
    body.insert(body.end(), static_cast<size_t>(maskStride) * image.height, 0);
    bodies.push_back(std::move(body));
  }
  std::vector<uint8_t> out;
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, static_cast<uint32_t>(images.size()));
  // Bodies start after the 6-byte header and 16 bytes per entry: 54 for three images. The 16 pixel
  // body takes 40 + 1024 + 64 = 1128 bytes, so the next starts at 1182.
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    // One byte per side: 256 would wrap to 0, which the format reads as 256, and anything larger
    // cannot be expressed.
    out.push_back(static_cast<uint8_t>(images[i].width));
    out.push_back(static_cast<uint8_t>(images[i].height));
    out.push_back(0);
    out.push_back(0);
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, static_cast<uint32_t>(bodies[i].size()));
    Put32(out, offset);
    offset += static_cast<uint32_t>(bodies[i].size());
  }
  // Bodies must follow in directory order, or the offsets above would point at the wrong image.
  for (const auto& body : bodies) out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: gen_branding LOGO.png ICON.ico [--font FILE]\n");
    return 2;
  }
  std::string fontPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  // Options are read in pairs; unknown names are skipped with their value, and a last word without
  // a value is ignored.
  for (int i = 3; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--font") == 0) fontPath = argv[i + 1];
  }
  Font font;
  if (!font.Load(fontPath)) {
    std::fprintf(stderr, "gen_branding: cannot load font %s (install fonts-wqy-microhei)\n", fontPath.c_str());
    return 1;
  }
  const std::vector<uint8_t> png = tovra::tools::EncodePngRgba(MakeLogo(font));
  // An empty result counts as a failed encode and stops before the file is touched.
  if (png.empty() || !tovra::tools::WriteBytes(argv[1], png)) {
    std::fprintf(stderr, "gen_branding: cannot write %s\n", argv[1]);
    return 1;
  }
  const std::vector<uint8_t> ico = EncodeIco({MakeIcon(font, 16), MakeIcon(font, 32), MakeIcon(font, 48)});
  if (!tovra::tools::WriteBytes(argv[2], ico)) {
    std::fprintf(stderr, "gen_branding: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
