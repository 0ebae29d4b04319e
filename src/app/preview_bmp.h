#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovra {

// A 32-bit top-down BMP: 14-byte file header, 40-byte info header, then the
// pixels row by row from the top, B G R and the fourth byte as drawn.
std::vector<uint8_t> EncodePreviewBmp(int32_t width, int32_t height, const std::vector<uint32_t>& pixels);

// Writes it when the size and pixel count agree; errors are not reported.
void WritePreviewBmp(const std::wstring& path, int32_t width, int32_t height, const std::vector<uint32_t>& pixels);

}  // namespace tovra
