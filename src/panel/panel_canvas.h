#pragma once

#include <cstdint>
#include <string>

#include "detect/pixel_image.h"
#include "panel/panel_layout.h"

namespace tovra {

// Text layout flags with the values of the platform's DrawText flags, so the
// GDI canvas passes them through unchanged.
inline constexpr uint32_t kTextCenter = 0x0001;
inline constexpr uint32_t kTextRight = 0x0002;
inline constexpr uint32_t kTextVCenter = 0x0004;
inline constexpr uint32_t kTextWordBreak = 0x0010;
inline constexpr uint32_t kTextSingleLine = 0x0020;
inline constexpr uint32_t kTextNoPrefix = 0x0800;
inline constexpr uint32_t kTextEndEllipsis = 0x8000;

inline constexpr int32_t kFontWeightNormal = 400;
inline constexpr int32_t kFontWeightSemibold = 600;

// Where the panel paints. Every rectangle and size is in device pixels;
// colours are 0xRRGGBB. Implementations never throw.
class PanelCanvas {
 public:
  virtual ~PanelCanvas() = default;
  virtual void Fill(const PanelRect& rect, uint32_t rgb) = 0;
  // Unfilled rectangle with a solid pen of penWidth pixels.
  virtual void Frame(const PanelRect& rect, uint32_t rgb, int32_t penWidth) = 0;
  // The same frame with every pixel inside rect: a wide pen centred on the
  // edge would leave half of it outside, where dimming rect cannot reach.
  virtual void InnerFrame(const PanelRect& rect, uint32_t rgb, int32_t penWidth) = 0;
  // One run in "Microsoft YaHei UI" at a character height of fontHeight pixels,
  // transparent background. A multi-line run with kTextVCenter is centred as a block.
  virtual void Text(const std::wstring& text, const PanelRect& rect, int32_t fontHeight, int32_t weight, uint32_t rgb,
                    uint32_t flags) = 0;
  // Stretches width x height 0xAARRGGBB pixels (top row first) onto dest with
  // half-tone filtering, drawing only inside clip.
  virtual void Image(const uint32_t* pixels, int32_t width, int32_t height, const PanelRect& dest,
                     const PanelRect& clip) = 0;
  // Alpha-blended, high-quality bicubic scaling.
  virtual void Logo(const PixelImage& logo, const PanelRect& dest) = 0;
  // Replaces every pixel already painted in rect by its DimPixel grey.
  virtual void Dim(const PanelRect& rect) = 0;
  // The platform's own check box, for when the check box control is missing.
  virtual void Checkbox(const PanelRect& box, bool checked) = 0;
};

// The grey of a dimmed row: luma from 8-bit weights, times 0.6 (157287 / 2^18)
// in integers so every canvas produces the same bytes, plus 8; opaque.
inline uint32_t DimPixel(uint32_t argb) {
  const uint32_t luma = (77 * PixelRed(argb) + 150 * PixelGreen(argb) + 29 * PixelBlue(argb)) / 256;
  const uint32_t g = ((luma * 157287u) >> 18) + 8;
  return 0xFF000000u | (g << 16) | (g << 8) | g;
}

}  // namespace tovra
