// GDI+ image codec. The process starts GDI+ before anything decodes.
#include "win32/gdiplus_include.h"
#include <objbase.h>

#include <cstring>

#include "detect/image_codec.h"
#include "win32/unique_handle.h"

namespace tovra {
namespace {

namespace gp = Gdiplus::DllExports;

// Lets UniqueHandle dispose the GDI+ bitmap on every return path; null stands for no bitmap.
struct GpImageTraits {
  using Handle = Gdiplus::GpBitmap*;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { gp::GdipDisposeImage(h); }
};
using UniqueBitmap = win32::UniqueHandle<GpImageTraits>;

struct StreamTraits {
  using Handle = IStream*;
  static Handle Invalid() { return nullptr; }
  // Gives back one COM reference; the stream goes away with its last one.
  static void Close(Handle h) { h->Release(); }
};
using UniqueStream = win32::UniqueHandle<StreamTraits>;

struct GlobalTraits {
  using Handle = HGLOBAL;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { GlobalFree(h); }
};
using UniqueGlobal = win32::UniqueHandle<GlobalTraits>;

// Copies the pixels into an image of its own, so the result does not depend on the bitmap
// afterwards. Any GDI+ failure gives the empty image.
PixelImage CopyBitmap(Gdiplus::GpBitmap* bitmap) {
  UINT width = 0;
  UINT height = 0;
  if (gp::GdipGetImageWidth(bitmap, &width) != Gdiplus::Ok || gp::GdipGetImageHeight(bitmap, &height) != Gdiplus::Ok) {
    return {};
  }
  // Reject before locking: locking is what commits the pixel memory.
  if (!ImageSizeAllowed(width, height)) return {};
  Gdiplus::GpRect rect(0, 0, static_cast<INT>(width), static_cast<INT>(height));
  Gdiplus::BitmapData data{};
  // Asking for 32bppARGB makes GDI+ convert other formats to unpremultiplied pixels that read as
  // 0xAARRGGBB, the layout of PixelImage.
  if (gp::GdipBitmapLockBits(bitmap, &rect, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) != Gdiplus::Ok) {
    return {};
  }
  PixelImage image;
  image.width = static_cast<int32_t>(width);
  image.height = static_cast<int32_t>(height);
  image.pixels.resize(static_cast<size_t>(width) * height);
  const auto* base = static_cast<const unsigned char*>(data.Scan0);
  for (UINT y = 0; y < height; ++y) {
    // Rows are copied one by one because Stride is in bytes and may differ from width * 4. It can
    // also be negative, so the offset is computed as a signed value.
    std::memcpy(image.pixels.data() + static_cast<size_t>(y) * width, base + static_cast<ptrdiff_t>(y) * data.Stride,
                static_cast<size_t>(width) * 4);
  }
  if (gp::GdipBitmapUnlockBits(bitmap, &data) != Gdiplus::Ok) return {};
  return image;
}

}  // namespace

PixelImage DecodeImageFile(const std::wstring& path) {
  Gdiplus::GpBitmap* raw = nullptr;
  if (gp::GdipCreateBitmapFromFile(path.c_str(), &raw) != Gdiplus::Ok || raw == nullptr) return {};
  UniqueBitmap bitmap(raw);
  return CopyBitmap(bitmap.Get());
}

PixelImage DecodeImageBytes(const uint8_t* data, size_t length) {
  if (data == nullptr || length == 0) return {};
  // CreateStreamOnHGlobal requires a movable block, which therefore has to be locked to get a
  // pointer for the copy.
  UniqueGlobal block(GlobalAlloc(GMEM_MOVEABLE, length));
  if (!block) return {};
  void* dst = GlobalLock(block.Get());
  if (dst == nullptr) return {};
  std::memcpy(dst, data, length);
  GlobalUnlock(block.Get());
  IStream* rawStream = nullptr;
  // The stream frees the block when it is released.
  if (FAILED(CreateStreamOnHGlobal(block.Get(), TRUE, &rawStream)) || rawStream == nullptr) return {};
  // Only a successful call hands the block to the stream. Until then the guard frees it on return;
  // from here on keeping it would free the memory twice.
  block.Release();
  UniqueStream stream(rawStream);
  Gdiplus::GpBitmap* raw = nullptr;
  if (gp::GdipCreateBitmapFromStream(stream.Get(), &raw) != Gdiplus::Ok || raw == nullptr) return {};
  // Declared after the stream, so the bitmap is disposed before the stream it reads.
  UniqueBitmap bitmap(raw);
  // The pixels are copied before the guards run, while the stream that GDI+ may still read from is
  // alive.
  return CopyBitmap(bitmap.Get());
}

}  // namespace tovra
