/*
 * Carries out the panel's drawing calls on a single device context, using GDI for shapes, text and
 * pictures and GDI+ for the logo. Calls paint over one another in the order they arrive, and Dim
 * reads back what is already there, so it has to follow the content it dims. A call whose brush,
 * pen or font cannot be had draws nothing.
 */
#include "panel/gdi_canvas_win32.h"

#include <vector>

#include "win32/gdi_handles.h"

namespace tovra::win32 {

namespace {

// Text hands its flags to DrawTextW untranslated, so the panel's constants must equal the Windows
// ones; a mismatch stops the build.
static_assert(kTextCenter == DT_CENTER && kTextRight == DT_RIGHT && kTextVCenter == DT_VCENTER &&
              kTextWordBreak == DT_WORDBREAK && kTextSingleLine == DT_SINGLELINE && kTextNoPrefix == DT_NOPREFIX &&
              kTextEndEllipsis == DT_END_ELLIPSIS);

RECT ToRect(const PanelRect& r) {
  return RECT{r.left, r.top, r.right, r.bottom};
}

}  // namespace

void GdiCanvas::Fill(const PanelRect& rect, uint32_t rgb) {
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  UniqueGdiObject brush(CreateSolidBrush(ToColorRef(rgb)));
  if (!brush) return;
  const RECT r = ToRect(rect);
  FillRect(dc_, &r, static_cast<HBRUSH>(brush.Get()));
}

void GdiCanvas::Frame(const PanelRect& rect, uint32_t rgb, int32_t penWidth) {
  DrawFrame(rect, rgb, penWidth, PS_SOLID);
}

// PS_INSIDEFRAME keeps a wide pen within the rectangle, whereas PS_SOLID centres it on the edge
// and puts part of the line outside.
void GdiCanvas::InnerFrame(const PanelRect& rect, uint32_t rgb, int32_t penWidth) {
  DrawFrame(rect, rgb, penWidth, PS_INSIDEFRAME);
}

void GdiCanvas::DrawFrame(const PanelRect& rect, uint32_t rgb, int32_t penWidth, int penStyle) {
  UniqueGdiObject pen(CreatePen(penStyle, penWidth, ToColorRef(rgb)));
  if (!pen) return;
  // Declared after the pen so that it is destroyed first: a pen must not be deleted while it is
  // selected into a device context.
  SelectGuard penGuard(dc_, pen.Get());
  // The null brush leaves the inside of the rectangle as it was.
  SelectGuard brushGuard(dc_, GetStockObject(NULL_BRUSH));
  Rectangle(dc_, rect.left, rect.top, rect.right, rect.bottom);
}

void GdiCanvas::Text(const std::wstring& text, const PanelRect& rect, int32_t fontHeight, int32_t weight, uint32_t rgb,
                     uint32_t flags) {
  // The cache owns the font, so it is not deleted here.
  const HFONT font = fonts_.Get(fontHeight, weight);
  if (font == nullptr) return;
  SelectGuard fontGuard(dc_, font);
  const COLORREF oldColour = SetTextColor(dc_, ToColorRef(rgb));
  const int oldMode = SetBkMode(dc_, TRANSPARENT);
  RECT r = ToRect(rect);
  UINT drawFlags = flags;
  if ((flags & DT_VCENTER) != 0 && (flags & DT_SINGLELINE) == 0) {
    // DrawTextW centres only single lines; centre a wrapped block by measuring it.
    drawFlags &= ~static_cast<UINT>(DT_VCENTER);
    // DT_CALCRECT draws nothing but changes the rectangle it is given, so it gets a copy.
    RECT measured = r;
    DrawTextW(dc_, text.c_str(), static_cast<int>(text.size()), &measured, drawFlags | DT_CALCRECT);
    // A block 24 high in a rectangle 40 high leaves 16 spare, so the text starts 8 lower. A block
    // that is too tall stays at the top, which keeps its first lines visible.
    const LONG spare = (r.bottom - r.top) - (measured.bottom - measured.top);
    if (spare > 0) r.top += spare / 2;
  }
  DrawTextW(dc_, text.c_str(), static_cast<int>(text.size()), &r, drawFlags);
  SetBkMode(dc_, oldMode);
  SetTextColor(dc_, oldColour);
}

void GdiCanvas::Image(const uint32_t* pixels, int32_t width, int32_t height, const PanelRect& dest,
                      const PanelRect& clip) {
  if (pixels == nullptr || width <= 0 || height <= 0 || dest.Width() <= 0 || dest.Height() <= 0) return;
  const int saved = SaveDC(dc_);
  if (saved == 0) return;  // without a saved state the clip could not be put back
  IntersectClipRect(dc_, clip.left, clip.top, clip.right, clip.bottom);
  SetStretchBltMode(dc_, HALFTONE);
  SetBrushOrgEx(dc_, 0, 0, nullptr);  // HALFTONE needs the brush origin reset
  const BITMAPINFO info = TopDown32BitmapInfo(width, height);
  StretchDIBits(dc_, dest.left, dest.top, dest.Width(), dest.Height(), 0, 0, width, height, pixels, &info,
                DIB_RGB_COLORS, SRCCOPY);
  // Undoes the clip, the stretch mode and the brush origin in one step.
  RestoreDC(dc_, saved);
}

// The GDI+ bitmap uses the logo's pixels in place rather than copying them, so they must stay
// alive until it is destroyed at the end of this call. They are only read, which is why casting
// away const is acceptable.
void GdiCanvas::Logo(const PixelImage& logo, const PanelRect& dest) {
  if (!logo.IsValid()) return;
  // Non-premultiplied 0xAARRGGBB is exactly GDI+'s 32bppARGB layout.
  Gdiplus::Bitmap bitmap(logo.width, logo.height, logo.width * 4, PixelFormat32bppARGB,
                         reinterpret_cast<BYTE*>(const_cast<uint32_t*>(logo.pixels.data())));
  Gdiplus::Graphics graphics(dc_);
  graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
  graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighQuality);
  graphics.DrawImage(&bitmap, Gdiplus::Rect(dest.left, dest.top, dest.Width(), dest.Height()), 0, 0, logo.width,
                     logo.height, Gdiplus::UnitPixel);
}

// Copies the area into a bitmap whose pixels can be reached directly, changes them one by one and
// copies the result back.
void GdiCanvas::Dim(const PanelRect& rect) {
  const int32_t w = rect.Width();
  const int32_t h = rect.Height();
  if (w <= 0 || h <= 0) return;
  // Only a section that really sits in the memory DC may be copied back;
  // otherwise the DC's default bitmap would land on the panel.
  DibCanvas copy(dc_, w, h);
  if (!copy.Ok()) return;
  if (!BitBlt(copy.Dc(), 0, 0, w, h, dc_, rect.left, rect.top, SRCCOPY)) return;
  // GDI may batch its calls; the copy must be finished before the pixels are read through the
  // pointer.
  GdiFlush();
  uint32_t* pixels = copy.Bits();
  for (size_t i = 0; i < static_cast<size_t>(w) * static_cast<size_t>(h); ++i) pixels[i] = DimPixel(pixels[i]);
  BitBlt(dc_, rect.left, rect.top, w, h, copy.Dc(), 0, 0, SRCCOPY);
}

void GdiCanvas::Checkbox(const PanelRect& box, bool checked) {
  RECT r = ToRect(box);
  DrawFrameControl(dc_, &r, DFC_BUTTON, DFCS_BUTTONCHECK | (checked ? DFCS_CHECKED : 0));
}

}  // namespace tovra::win32
