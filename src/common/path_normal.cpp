#include "common/path_normal.h"

namespace tovra {

std::filesystem::path LexicallyNormalPath(const std::wstring& path) {
  if constexpr (sizeof(wchar_t) == 2) {
    auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    if (path.size() > 2 && separator(path[0]) && separator(path[1]) && !separator(path[2])) {
      const std::filesystem::path rest = std::filesystem::path(path.substr(1)).lexically_normal();
      return std::filesystem::path(L"\\" + rest.wstring());
    }
  }
  return std::filesystem::path(path).lexically_normal();
}

}  // namespace tovra
