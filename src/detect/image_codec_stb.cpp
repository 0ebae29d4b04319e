// Native image codec on Debian's stb_image: the same limits and pixel layout as
// the GDI+ adapter of the Windows build.
#include <climits>
#include <fstream>
#include <system_error>
#include <filesystem>
#include <vector>

#include "common/text_convert.h"
#include "detect/image_codec.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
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

namespace tovra {

PixelImage DecodeImageBytes(const uint8_t* data, size_t length) {
  if (data == nullptr || length == 0 || length > static_cast<size_t>(INT_MAX)) return {};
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
