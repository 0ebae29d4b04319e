#pragma once
// The handle kinds the windows and paints own, each released on every path.
#include <windows.h>

#include "win32/unique_handle.h"

namespace tovra::win32 {

struct GdiObjectTraits {
  using Handle = HGDIOBJ;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { DeleteObject(h); }
};
using UniqueGdiObject = UniqueHandle<GdiObjectTraits>;

// A device context of our own: from CreateCompatibleDC or CreateDC.
struct MemoryDcTraits {
  using Handle = HDC;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { DeleteDC(h); }
};
using UniqueMemoryDc = UniqueHandle<MemoryDcTraits>;

struct IconTraits {
  using Handle = HICON;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { DestroyIcon(h); }
};
using UniqueIcon = UniqueHandle<IconTraits>;

struct WindowTraits {
  using Handle = HWND;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { DestroyWindow(h); }
};
using UniqueWindow = UniqueHandle<WindowTraits>;

struct MenuTraits {
  using Handle = HMENU;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { DestroyMenu(h); }
};
using UniqueMenu = UniqueHandle<MenuTraits>;

// A window's (or the screen's, for nullptr) device context from GetDC.
class WindowDc {
 public:
  explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~WindowDc() {
    if (dc_ != nullptr) ReleaseDC(window_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC Get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND window_;
  HDC dc_;
};

// Puts an object into a DC for one scope and puts the previous one back.
class SelectGuard {
 public:
  SelectGuard(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~SelectGuard() {
    if (Ok()) SelectObject(dc_, previous_);
  }
  SelectGuard(const SelectGuard&) = delete;
  SelectGuard& operator=(const SelectGuard&) = delete;
  bool Ok() const { return previous_ != nullptr && previous_ != HGDI_ERROR; }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// 0x00RRGGBB, the palette's form, as GDI wants it.
inline COLORREF ToColorRef(uint32_t rgb) {
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// The header of a 32-bit device-independent bitmap whose first row is the top one.
inline BITMAPINFO TopDown32BitmapInfo(int32_t width, int32_t height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // negative: the first row is the top one
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// A 32-bit top-down device-independent section selected into a memory DC
// compatible with `reference`; bits are the section's pixels, 0xAARRGGBB.
class DibCanvas {
 public:
  DibCanvas(HDC reference, int32_t width, int32_t height) {
    memory_.Reset(CreateCompatibleDC(reference));
    if (!memory_ || width <= 0 || height <= 0) return;
    const BITMAPINFO info = TopDown32BitmapInfo(width, height);
    void* bits = nullptr;
    section_.Reset(CreateDIBSection(reference, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!section_ || bits == nullptr) return;
    previous_ = SelectObject(memory_.Get(), section_.Get());
    if (previous_ == nullptr || previous_ == HGDI_ERROR) return;
    bits_ = static_cast<uint32_t*>(bits);
  }
  ~DibCanvas() {
    if (bits_ != nullptr) SelectObject(memory_.Get(), previous_);
  }
  DibCanvas(const DibCanvas&) = delete;
  DibCanvas& operator=(const DibCanvas&) = delete;
  // False when any step failed; nothing may be drawn then.
  bool Ok() const { return bits_ != nullptr; }
  HDC Dc() const { return memory_.Get(); }
  uint32_t* Bits() const { return bits_; }

 private:
  UniqueMemoryDc memory_;
  UniqueGdiObject section_;
  HGDIOBJ previous_ = nullptr;
  uint32_t* bits_ = nullptr;
};

}  // namespace tovra::win32
