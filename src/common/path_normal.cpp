#include "common/path_normal.h"

namespace tovra {
namespace {

bool IsSeparator(wchar_t c) {
  if constexpr (sizeof(wchar_t) == 2) return c == L'\\' || c == L'/';
  return c == L'/';
}

}  // namespace

std::filesystem::path LexicallyNormalPath(const std::wstring& path) {
  if constexpr (sizeof(wchar_t) == 2) {
    if (path.size() > 2 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2])) {
      const std::filesystem::path rest = std::filesystem::path(path.substr(1)).lexically_normal();
      return std::filesystem::path(L"\\" + rest.wstring());
    }
  }
  return std::filesystem::path(path).lexically_normal();
}

}  // namespace tovra
