#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "detect/pixel_image.h"

namespace tovra::tools {

enum class ImageFormat { kPng, kBmp, kJpeg };

// PNG with 8-bit RGB and no alpha, the catalog's portrait format.
std::vector<uint8_t> EncodePngRgb(const PixelImage& image);
// PNG keeping the alpha channel, for tests of non-premultiplied decoding.
std::vector<uint8_t> EncodePngRgba(const PixelImage& image);
std::vector<uint8_t> EncodeImage(const PixelImage& image, ImageFormat format, int jpegQuality = 92);

// Format from the extension (.png, .bmp, .jpg/.jpeg); false if unknown.
bool FormatFromPath(const std::string& path, ImageFormat* format);
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace tovra::tools
