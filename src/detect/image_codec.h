#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "detect/pixel_image.h"

namespace tovra {

// Image decoding port. tovra.exe links the GDI+ adapter, native builds the
// stb adapter; both return non-premultiplied 0xAARRGGBB and the empty image
// on any failure, including images over the size limits below.
PixelImage DecodeImageFile(const std::wstring& path);
PixelImage DecodeImageBytes(const uint8_t* data, size_t length);

// Checked before any pixel memory is committed, which bounds a decode at 200 MB.
inline bool ImageSizeAllowed(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= 16384 && height <= 16384 && width * height <= 50000000;
}

}  // namespace tovra
