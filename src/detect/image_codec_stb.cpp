// Native image codec: libjpeg for JPEG and stb_image for everything else, with
// the same limits and pixel layout as the GDI+ adapter of the Windows build.
// JPEG goes through libjpeg because stb's IDCT rounds differently: near a
// title band's edge that moved the trimmed height by a few rows compared with
// the Windows build.
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>
#include <filesystem>
#include <vector>

#include "common/text_convert.h"
#include "detect/image_codec.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
// PNG and BMP only: JPEG has its own decoder above, and stb's would still take
// a JPEG behind fill bytes; none of its other formats is a game screenshot.
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_FAILURE_USERMSG
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <jpeglib.h>

namespace tovra {
namespace {

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void JpegFail(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}
void JpegQuiet(j_common_ptr) {}

bool IsJpeg(const uint8_t* data, size_t length) {
  return length >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

// Only trivially destructible objects live between setjmp and longjmp; the
// pixel vector is owned by the caller.
bool DecodeJpeg(const uint8_t* data, size_t length, PixelImage* out) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegFail;
  error.manager.output_message = JpegQuiet;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(length));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !ImageSizeAllowed(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_EXT_BGRA;  // bytes B, G, R, A: 0xAARRGGBB in memory
  jpeg_start_decompress(&info);
  out->width = static_cast<int32_t>(info.output_width);
  out->height = static_cast<int32_t>(info.output_height);
  out->pixels.assign(static_cast<size_t>(out->width) * static_cast<size_t>(out->height), 0);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row =
        reinterpret_cast<JSAMPROW>(out->pixels.data() + static_cast<size_t>(info.output_scanline) * out->width);
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// stb grows its buffer for the compressed pixels to each IDAT chunk's stated
// length before it knows whether that many bytes follow, so 60 bytes that
// claim a 2 GB chunk cost a 2 GB allocation. stb needs every chunk up to IEND
// to be there anyway; this only refuses such a file before it allocates.
bool PngChunksInside(const uint8_t* data, size_t length) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (length < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0) return true;
  size_t at = sizeof kSignature;
  for (;;) {
    if (length - at < 8) return false;
    const uint32_t chunk = (static_cast<uint32_t>(data[at]) << 24) | (static_cast<uint32_t>(data[at + 1]) << 16) |
                           (static_cast<uint32_t>(data[at + 2]) << 8) | data[at + 3];
    // stb stops at IEND's type and never reads its CRC.
    if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
    if (chunk > length - at - 8 || length - at - 8 - chunk < 4) return false;
    at += 12 + static_cast<size_t>(chunk);
  }
}

}  // namespace

PixelImage DecodeImageBytes(const uint8_t* data, size_t length) {
  if (data == nullptr || length == 0 || length > static_cast<size_t>(INT_MAX)) return {};
  if (IsJpeg(data, length)) {
    PixelImage image;
    if (!DecodeJpeg(data, length, &image)) return {};
    return image;
  }
  if (!PngChunksInside(data, length)) return {};
  const int len = static_cast<int>(length);
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(data, len, &w, &h, &comp)) return {};
  if (!ImageSizeAllowed(w, h)) return {};
  stbi_uc* rgba = stbi_load_from_memory(data, len, &w, &h, &comp, 4);
  if (rgba == nullptr) return {};
  PixelImage image;
  if (ImageSizeAllowed(w, h)) {
    image.width = w;
    image.height = h;
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    image.pixels.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const stbi_uc* p = rgba + i * 4;
      image.pixels[i] = (static_cast<uint32_t>(p[3]) << 24) | (static_cast<uint32_t>(p[0]) << 16) |
                        (static_cast<uint32_t>(p[1]) << 8) | p[2];
    }
  }
  stbi_image_free(rgba);
  return image;
}

PixelImage DecodeImageFile(const std::wstring& path) {
  std::error_code ec;
  const std::filesystem::path file(WideToUtf8(path));
  if (!std::filesystem::is_regular_file(file, ec)) return {};
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {};
  return DecodeImageBytes(bytes.data(), bytes.size());
}

}  // namespace tovra
