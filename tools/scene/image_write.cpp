/*
 * Encodes a PixelImage as PNG, BMP or JPEG bytes in memory, picks a format from a path's extension
 * and writes bytes to disk. The encoders reject an invalid image, unpack its 32-bit pixels into
 * byte channels and let stb pass its output to Append, which grows the result vector. An empty
 * vector means failure, so test for it before WriteBytes, which doesn't.
 */
#include "scene/image_write.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace tovra::tools {
namespace {

// stb may call this several times for one image, so it must add to the vector, never replace it.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// Rows are packed without padding, so the stride is width * 3; pixel 2 fills bytes 6 to 8.
std::vector<uint8_t> ToRgb(const PixelImage& image) {
  std::vector<uint8_t> rgb(image.pixels.size() * 3);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    rgb[i * 3 + 0] = static_cast<uint8_t>(PixelRed(image.pixels[i]));
    rgb[i * 3 + 1] = static_cast<uint8_t>(PixelGreen(image.pixels[i]));
    rgb[i * 3 + 2] = static_cast<uint8_t>(PixelBlue(image.pixels[i]));
  }
  return rgb;
}

}  // namespace

std::vector<uint8_t> EncodePngRgb(const PixelImage& image) {
  return EncodeImage(image, ImageFormat::kPng);
}

std::vector<uint8_t> EncodePngRgba(const PixelImage& image) {
  std::vector<uint8_t> out;
  if (!image.IsValid()) return out;
  std::vector<uint8_t> rgba(image.pixels.size() * 4);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    const uint32_t p = image.pixels[i];
    rgba[i * 4 + 0] = static_cast<uint8_t>(PixelRed(p));
    rgba[i * 4 + 1] = static_cast<uint8_t>(PixelGreen(p));
    rgba[i * 4 + 2] = static_cast<uint8_t>(PixelBlue(p));
    // Alpha is the top byte: 0x80FFFFFF gives 128.
    rgba[i * 4 + 3] = static_cast<uint8_t>(p >> 24);
  }
  if (!stbi_write_png_to_func(Append, &out, image.width, image.height, 4, rgba.data(), image.width * 4)) out.clear();
  return out;
}

std::vector<uint8_t> EncodeImage(const PixelImage& image, ImageFormat format, int jpegQuality) {
  std::vector<uint8_t> out;
  if (!image.IsValid()) return out;
  const std::vector<uint8_t> rgb = ToRgb(image);
  // Stays 0 for a value outside the enum, which then yields an empty result.
  int ok = 0;
  switch (format) {
    case ImageFormat::kPng:
      ok = stbi_write_png_to_func(Append, &out, image.width, image.height, 3, rgb.data(), image.width * 3);
      break;
    case ImageFormat::kBmp:
      ok = stbi_write_bmp_to_func(Append, &out, image.width, image.height, 3, rgb.data());
      break;
    case ImageFormat::kJpeg:
      ok = stbi_write_jpg_to_func(Append, &out, image.width, image.height, 3, rgb.data(), jpegQuality);
      break;
  }
  // Drops any bytes appended before the failure.
  if (!ok) out.clear();
  return out;
}

bool FormatFromPath(const std::string& path, ImageFormat* format) {
  // The last dot counts, so "a.b.PNG" gives "png" once lowered.
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = path.substr(dot + 1);
  // The unsigned char parameter matters: tolower is undefined for negative values other than EOF.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == "png")
    *format = ImageFormat::kPng;
  else if (ext == "bmp")
    *format = ImageFormat::kBmp;
  else if (ext == "jpg" || ext == "jpeg")
    *format = ImageFormat::kJpeg;
  else
    return false;
  return true;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open also ends here as false, since write does nothing on a failed stream.
  return static_cast<bool>(out);
}

}  // namespace tovra::tools
