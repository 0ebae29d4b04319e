/*
 * Turns wide text into file-system paths and back, and normalizes paths by their text alone,
 * without asking the disk.
 */
#include "common/path_normal.h"

#include "common/text_convert.h"

namespace tovra {

std::filesystem::path ToFsPath(const std::wstring& text) {
  if constexpr (sizeof(wchar_t) == 2) {
    return std::filesystem::path(text);
  } else {
    return std::filesystem::path(WideToUtf8(text));
  }
}

std::wstring FromFsPath(const std::filesystem::path& path) {
  if constexpr (sizeof(wchar_t) == 2) {
    return path.wstring();
  } else {
    return Utf8ToWide(path.string());
  }
}

std::filesystem::path LexicallyNormalPath(const std::wstring& path) {
  if constexpr (sizeof(wchar_t) == 2) {
    auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    if (path.size() > 2 && separator(path[0]) && separator(path[1]) && !separator(path[2])) {
      // One leading separator is set aside and put back afterwards: \\server\share\a\..\b is
      // normalized as \server\share\b and returned as \\server\share\b.
      const std::filesystem::path rest = std::filesystem::path(path.substr(1)).lexically_normal();
      return std::filesystem::path(L"\\" + rest.wstring());
    }
  }
  return ToFsPath(path).lexically_normal();
}

std::filesystem::path NormalizedFolderPath(const std::wstring& path) {
  std::filesystem::path folder = LexicallyNormalPath(path);
  if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  return folder;
}

}  // namespace tovra
