#pragma once

#include <string>
#include <string_view>

namespace tovra {

struct LogFileText {
  bool readable = false;
  std::wstring text;
};

inline constexpr size_t kMaxLogFileBytes = 64u * 1024 * 1024;

// Reads a whole log file and decodes it (UTF-16 with or without mark, UTF-8
// with or without mark, else the ANSI code page).
LogFileText ReadLogFile(const std::wstring& path);

// The decoding step alone, on the bytes of one file.
std::wstring DecodeLogBytes(const std::string& bytes);

// floor(n / 2) little-endian UTF-16 code units; a surrogate pair becomes one
// character where wchar_t is 32 bits wide, a lone surrogate stays as it is.
std::wstring DecodeUtf16LittleEndian(std::string_view bytes);

}  // namespace tovra
