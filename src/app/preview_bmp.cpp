/*
 * Builds a complete BMP image in memory, and writes it to disk in a separate step. Multi-byte
 * fields are appended low byte first, whatever the host's byte order.
 */
#include "app/preview_bmp.h"

#include <fstream>

#include "common/path_normal.h"

namespace tovra {
namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> EncodePreviewBmp(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
  std::vector<uint8_t> out;
  // Both factors are widened before multiplying, because 65536 x 65536 would wrap to 0 in 32 bits
  // and match an empty pixel list.
  if (width < 1 || height < 1 || pixels.size() != static_cast<uint64_t>(width) * static_cast<uint64_t>(height)) {
    return out;
  }
  const uint64_t imageBytes = 4ull * pixels.size();
  out.reserve(54 + imageBytes);
  out.push_back('B');
  out.push_back('M');
  // Total file size: a 3 x 2 image gives 54 + 24 = 78.
  Put32(out, static_cast<uint32_t>(54 + imageBytes));
  Put16(out, 0);
  Put16(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(width));
  Put32(out, static_cast<uint32_t>(-height));  // negative: rows stored top to bottom
  Put16(out, 1);
  Put16(out, 32);
  // Six zero fields add 24 bytes to the 16 already written, which completes the 40-byte info
  // header.
  for (int i = 0; i < 6; ++i) Put32(out, 0);  // compression, image size, resolutions, colours
  for (uint32_t p : pixels) Put32(out, p);    // little-endian 0xAARRGGBB is B, G, R, A
  return out;
}

void WritePreviewBmp(const std::wstring& path, int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
  const std::vector<uint8_t> bytes = EncodePreviewBmp(width, height, pixels);
  // Returning before the file is opened keeps an existing file from being truncated by bad input.
  if (bytes.empty()) return;
  std::ofstream file(ToFsPath(path), std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tovra
