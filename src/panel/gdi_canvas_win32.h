#pragma once

#include "win32/gdiplus_include.h"

#include "panel/panel_canvas.h"
#include "win32/font_cache.h"

namespace tovra::win32 {

// Draws the panel into a device context with GDI, and the logo with GDI+.
// GDI+ must be running. Every call releases what it creates before returning,
// except the fonts, which the owner's cache keeps for the next paint.
class GdiCanvas : public PanelCanvas {
 public:
  GdiCanvas(HDC dc, FontCache& fonts) : dc_(dc), fonts_(fonts) {}

  void Fill(const PanelRect& rect, uint32_t rgb) override;
  void Frame(const PanelRect& rect, uint32_t rgb, int32_t penWidth) override;
  void InnerFrame(const PanelRect& rect, uint32_t rgb, int32_t penWidth) override;
  void Text(const std::wstring& text, const PanelRect& rect, int32_t fontHeight, int32_t weight, uint32_t rgb,
            uint32_t flags) override;
  void Image(const uint32_t* pixels, int32_t width, int32_t height, const PanelRect& dest,
             const PanelRect& clip) override;
  void Logo(const PixelImage& logo, const PanelRect& dest) override;
  void Dim(const PanelRect& rect) override;
  void Checkbox(const PanelRect& box, bool checked) override;

 private:
  void DrawFrame(const PanelRect& rect, uint32_t rgb, int32_t penWidth, int penStyle);
  HDC dc_;
  FontCache& fonts_;
};

}  // namespace tovra::win32
