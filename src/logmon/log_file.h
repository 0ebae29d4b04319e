#pragma once

#include <string>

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

}  // namespace tovra
